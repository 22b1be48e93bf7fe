// The audio track a video element plays, told by its tone: the sample
// videos carry one tone per language's track (content/tools/make-videos).

import assert from 'node:assert/strict';

// The tone of each language's track, in the app's track order.
export const TONES = { ru: 440, uz: 660, en: 880, jp: 1100 };

// How far each language's tone stands out (dB) in what the page's video
// element plays, over about two seconds of it: the level at the tone's
// frequency above the median level around it (a tone is a narrow peak;
// the spoken line under it is broad). A reading taken before any sound has
// reached the analyser (all its levels minus infinity: the element has not
// played into it yet, as on a busy machine) says nothing of either tone and
// is not counted; the readings go on, for at most six seconds, until twenty
// have sound. With none, every level is 0: no tone is heard.
export async function toneProminence(page) {
  return page.evaluate(async (tones) => {
    const v = document.querySelector('video.bc-video');
    if (!v) throw new Error('no video element on the page');
    const ctx = new AudioContext();
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 8192;
    analyser.smoothingTimeConstant = 0.8;
    ctx.createMediaElementSource(v).connect(analyser);
    analyser.connect(ctx.destination);
    await ctx.resume();
    const bins = new Float32Array(analyser.frequencyBinCount);
    const sums = Object.fromEntries(Object.keys(tones).map((k) => [k, 0]));
    const wanted = 20;
    let rounds = 0;
    for (let i = 0; i < 60 && rounds < wanted; i++) {
      await new Promise((r) => setTimeout(r, 100));
      analyser.getFloatFrequencyData(bins);
      const reading = {};
      for (const [k, hz] of Object.entries(tones)) {
        const at = Math.round((hz * analyser.fftSize) / ctx.sampleRate);
        const peak = Math.max(bins[at - 1], bins[at], bins[at + 1]);
        const around = [];
        for (let d = 8; d <= 30; d++) around.push(bins[at - d], bins[at + d]);
        around.sort((a, b) => a - b);
        reading[k] = peak - around[Math.floor(around.length / 2)];
      }
      if (!Object.values(reading).every(Number.isFinite)) continue;
      for (const k of Object.keys(sums)) sums[k] += reading[k];
      rounds++;
    }
    for (const k of Object.keys(sums)) sums[k] = rounds ? sums[k] / rounds : 0;
    return { levels: sums, rounds, playing: !v.paused, time: v.currentTime };
  }, TONES);
}

// Only `lang`'s tone is heard: it stands out clearly, and well above each of the other three.
export function expectOnlyTone(result, lang, what) {
  assert.ok(result.playing, `${what}: the video element is not playing`);
  const own = result.levels[lang];
  const levels = JSON.stringify(result.levels);
  assert.ok(own > 12, `${what}: the ${lang} tone is not heard (${own.toFixed(1)} dB above its surroundings): ${levels}`);
  for (const [other, level] of Object.entries(result.levels)) {
    if (other === lang) continue;
    assert.ok(own > level + 8, `${what}: the ${lang} tone (${own.toFixed(1)} dB) is not well above the ` +
      `${other} tone (${level.toFixed(1)} dB): ${levels}`);
  }
  console.log(`${what}: tones ${levels}`);
}
