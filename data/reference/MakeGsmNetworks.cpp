// Build-time tool: turns the text list of mobile networks (id;name;gateway domain per line, "#"
// comments) into the binary "GSMNetworks.cur" the program reads: an 11-byte header, the record
// count and one 156-byte record per network, all little-endian.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One network as read from a line of the text list. The id is written as four bytes, and the name
// and domain as length-prefixed texts.
struct Network {
    std::int32_t id;
    std::string name;
    std::string domain;
};

// Writes the low byte first, so the output is little-endian on any host. For example, 258 gives 02
// 01 00 00. The unsigned cast keeps the two's complement bytes of a negative id.
void PutInt32(std::string& aOut, std::int32_t aValue) {
    const auto value = static_cast<std::uint32_t>(aValue);
    for (int shift = 0; shift < 32; shift += 8) {
        aOut.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A length byte, the text, then zero padding up to aCapacity text bytes.
void PutShortString(std::string& aOut, const std::string& aText, std::size_t aCapacity) {
    // The length fits one byte and aCapacity - size never goes below zero, because main refuses
    // names over 50 and domains over 100 bytes. A record is therefore 4 + 51 + 101 = 156 bytes.
    aOut.push_back(static_cast<char>(aText.size()));
    aOut += aText;
    aOut.append(aCapacity - aText.size(), '\0');
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: MakeGsmNetworks <networks.txt> <GSMNetworks.cur>\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Network> networks;
    std::string line;
    int lineNumber = 0;
    while (std::getline(input, line)) {
        ++lineNumber;
        // Drops the CR of CR LF line ends, so such files read the same as LF files.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto first = line.find(';');
        // The second ";" is searched for only after a first one is found; otherwise npos carries
        // through to the check below.
        const auto second = first == std::string::npos ? first : line.find(';', first + 1);
        if (second == std::string::npos) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected id;name;domain\n";
            return 1;
        }
        Network network;
        try {
            std::size_t used = 0;
            network.id = static_cast<std::int32_t>(std::stol(line.substr(0, first), &used));
            // std::stol skips leading blanks and stops at the first character it cannot use.
            // Requiring it to consume the whole id field refuses "12x" and "12 ", while " 12"
            // passes.
            if (used != first) {
                throw std::invalid_argument("id");
            }
        } catch (const std::exception&) {
            std::cerr << argv[1] << ":" << lineNumber << ": the id is not an integer\n";
            return 1;
        }
        network.name = line.substr(first + 1, second - first - 1);
        // The domain takes the rest of the line, including any further ";".
        network.domain = line.substr(second + 1);
        if (network.name.size() > 50 || network.domain.size() > 100) {
            std::cerr << argv[1] << ":" << lineNumber << ": name over 50 or domain over 100 bytes\n";
            return 1;
        }
        networks.push_back(network);
    }
    std::string out = "GSMNetworks"; // the 11-byte header, which readers skip
    PutInt32(out, static_cast<std::int32_t>(networks.size()));
    for (const Network& network : networks) {
        PutInt32(out, network.id);
        PutShortString(out, network.name, 50);
        PutShortString(out, network.domain, 100);
    }
    // The output is written under a ".part" name and renamed only after a successful write. A
    // failed run therefore never leaves a partial file under the target name.
    const std::string part = std::string(argv[2]) + ".part";
    {
        std::ofstream output(part, std::ios::binary | std::ios::trunc);
        output.write(out.data(), static_cast<std::streamsize>(out.size()));
        if (!output) {
            std::cerr << "cannot write " << part << "\n";
            return 1;
        }
    }
    if (std::rename(part.c_str(), argv[2]) != 0) {
        std::cerr << "cannot rename " << part << " to " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
