// The content server for the browser tests of the web services: the real
// ContentServer on loopback, serving a folder made here (the test files
// and the test page's own files), with the faults the tests meet:
//   hello.txt  a short text          big.bin   300000 bytes of a pattern
//   slow.bin   sent at 128 KB/s      stall.bin answers only after 20 s
//   cut.bin    cut after 1000 bytes  busy.txt  503
//   huge.bin   6 MB (more than the quota the tests give the page)
//   picture.png, picture.jpg  a 48 x 32 test picture    garbage.png  not a picture
// The test page (PAGE_DIR) is the site, served at the root with the headers a
// cross-origin isolated page needs.
// Usage: services-test-server PAGE_DIR. Prints "PORT n", serves until stdin
// closes.

#include "ContentServer.h"
#include "engine/io/ImageCodec.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131u + (i >> 9)) & 0xff);
    return s;
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: services-test-server PAGE_DIR\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bc-web-services-" + std::to_string(::getpid()));
    fs::create_directories(root);
    Write(root / "hello.txt", "hello from the content server\n");
    Write(root / "big.bin", Pattern(300000));
    Write(root / "slow.bin", Pattern(256 * 1024));
    Write(root / "stall.bin", "late");
    Write(root / "cut.bin", Pattern(10000));
    Write(root / "busy.txt", "busy");
    Write(root / "huge.bin", Pattern(6 * 1024 * 1024));
    engine::Texture picture(48, 32);
    auto& px = picture.MutablePixels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            auto* p = &px[(static_cast<std::size_t>(y) * 48 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = 128;
            p[3] = 255;
        }
    const auto png = engine::ImageCodec::EncodePng(picture);
    const auto jpeg = engine::ImageCodec::EncodeJpeg(picture);
    Write(root / "picture.png", std::string(png.begin(), png.end()));
    Write(root / "picture.jpg", std::string(jpeg.begin(), jpeg.end()));
    Write(root / "garbage.png", Pattern(500));

    contentserver::ServerOptions options;
    options.port = 0;
    options.root = root;
    options.site = argv[1];
    options.log = [](const std::string&) {};
    contentserver::ContentServer server(options);
    server.SetFault("slow.bin", {.bytesPerSecond = 128 * 1024});
    server.SetFault("stall.bin", {.stall = std::chrono::seconds(20)});
    server.SetFault("cut.bin", {.dropAfterBytes = 1000});
    server.SetFault("busy.txt", {.status = 503});
    if (!server.Start()) {
        std::fprintf(stderr, "services-test-server: %s\n", server.LastError().c_str());
        return 1;
    }
    std::printf("PORT %d\n", server.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.Stop();
    fs::remove_all(root);
    return 0;
}
