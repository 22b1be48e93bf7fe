/*
 * Turns a scanned address into a video name, and a video name into the address to print. Reading
 * tests the site first: the address is reduced to a normalised origin and compared with each
 * listed site's, and only on a match is its query searched for a name, which must then pass the
 * plain file name check. A refusal at any step comes out as an empty origin or an empty optional.
 * Printing escapes bytes so that the reading side's decoder gives the same name back. Nothing is
 * kept between calls.
 */
#include "qr/VideoAddress.h"

#include "engine/io/Files.h"

#include <algorithm>
#include <cctype>

namespace VideoAddress {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower on a negative char, as a UTF-8 byte may be, is undefined.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be there: "%41" passes with i + 2 = 2 below size 3, while "%4"
            // refuses the whole text.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The part of the address after "?" and before "#".
std::string_view Query(std::string_view address) {
    // The fragment goes first, so a "?" inside it starts no query: "/#a?v=x" has none.
    address = address.substr(0, address.find('#'));
    const std::size_t q = address.find('?');
    return q == std::string_view::npos ? std::string_view{} : address.substr(q + 1);
}

} // namespace

bool IsAddress(std::string_view code) {
    const std::string head = Lower(code.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

std::string Origin(std::string_view url) {
    if (!IsAddress(url))
        return {};
    // IsAddress has passed, so "://" is surely found, at 4 or 5.
    const std::size_t colon = url.find("://");
    const std::string scheme = Lower(url.substr(0, colon));
    const std::size_t start = colon + 3;
    // With no delimiter find_first_of gives npos, and min turns that into the end of the text. The
    // backslash ends the host too, as browsers read it like "/".
    const std::size_t end = std::min(url.find_first_of("/?#\\", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    // Credentials before the host would let a code name one site and lead to another.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return {};
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled before the search for a colon, which would cut inside the literal:
    // "[::1]:4000" gives host "[::1]" and port "4000", and "[::1]x" is refused.
    if (host.front() == '[') { // an IPv6 literal
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return {};
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() != ':')
            return {};
        if (!port.empty())
            port.remove_prefix(1);
    } else if (const std::size_t c = host.find(':'); c != std::string_view::npos) {
        port = host.substr(c + 1);
        host = host.substr(0, c);
    }
    if (host.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return {};
    // Hosts are compared as written, so one with an escape in it is refused rather than decoded.
    for (char ch : host)
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == '%')
            return {};
    std::string origin = scheme + "://" + Lower(host);
    // A default port is the same site as none; an empty port too.
    const std::string_view defaultPort = scheme == "https" ? "443" : "80";
    if (!port.empty() && port != defaultPort)
        origin += ":" + std::string(port);
    return origin;
}

std::optional<std::string> NameParameter(std::string_view address) {
    std::string_view query = Query(address);
    std::optional<std::string> found;
    // The query is moved past a pair before that pair is judged, so `continue` still makes
    // progress. "a=1&v=x%20y" skips "a=1", then yields "x y".
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // Keys are decoded too, so "%76=x" counts as "v"; a badly encoded key is skipped, while a
        // bad value of "v" refuses the address.
        const auto key = Decode(pair.substr(0, eq));
        if (!key || *key != "v")
            continue;
        if (found)
            return std::nullopt; // two names: neither is meant
        // A bare "v" without "=" gives an empty name, not none.
        auto value = Decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!value)
            return std::nullopt;
        found = std::move(*value);
    }
    return found;
}

std::optional<std::string> VideoName(std::string_view address, const std::vector<std::string>& sites) {
    const std::string origin = Origin(address);
    if (origin.empty())
        return std::nullopt;
    const bool ours = std::any_of(sites.begin(), sites.end(), [&](const std::string& site) {
        const std::string own = Origin(site);
        return !own.empty() && own == origin;
    });
    if (!ours)
        return std::nullopt;
    auto name = NameParameter(address);
    // Checked after decoding, so an escaped "%2F" is judged as the slash it stands for.
    if (!name || !engine::Files::IsPlainFileName(*name))
        return std::nullopt;
    return name;
}

std::string CodeFor(std::string_view appAddress, std::string_view name) {
    appAddress = appAddress.substr(0, appAddress.find_first_of("?#"));
    std::string code(appAddress);
    // A bare origin gets the root's slash: "https://host" is "https://host/".
    const std::size_t start = code.find("://");
    if (start != std::string::npos && code.find('/', start + 3) == std::string::npos)
        code += '/';
    code += "?v=";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Unsigned, because a byte above 127 held in a signed char would give a negative index into
    // kHex. Byte C3 becomes "%C3": 12 picks "C", 3 picks "3".
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            code += static_cast<char>(c);
        } else {
            code += '%';
            code += kHex[c >> 4];
            code += kHex[c & 15];
        }
    }
    return code;
}

} // namespace VideoAddress
