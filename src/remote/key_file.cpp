#include "remote/key_file.h"

#include <fstream>
#include <iterator>
#include <string>

namespace fieldkeep::remote {
namespace {

constexpr char kOpenSshBegin[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr char kPemRsaBegin[] = "-----BEGIN RSA PRIVATE KEY-----";

int base64Value(char c) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t pos = kAlphabet.find(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// The bytes of base64 text up to its first character outside the alphabet
// other than a line break.
std::string base64Decoded(const std::string& text, std::size_t pos) {
    std::string bytes;
    unsigned bits = 0;
    int bitCount = 0;
    for (; pos < text.size(); ++pos) {
        const int value = base64Value(text[pos]);
        if (value < 0) {
            if (text[pos] == '\n' || text[pos] == '\r') {
                continue;
            }
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>((bits >> bitCount) & 0xff);
        }
    }
    return bytes;
}

}  // namespace

bool isRsaKeyFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (text.rfind(kPemRsaBegin, 0) == 0) {
        return true;
    }
    if (text.rfind(kOpenSshBegin, 0) != 0) {
        return false;
    }
    const std::string key = base64Decoded(text, sizeof kOpenSshBegin - 1);
    // The clear part (format, cipher, key derivation, public key) comes first.
    constexpr std::size_t kClearPart = 256;
    return key.substr(0, kClearPart).find(kRsaTypeField) != std::string::npos;
}

}  // namespace fieldkeep::remote
