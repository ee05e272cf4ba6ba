// The byte forms of whole numbers that the journal's entries and the packed rows share: base-128
// varints (seven bits a byte, low bits first, the high bit set on every byte but the last) and the
// zigzag mapping that gives small negative numbers short varints too.
#pragma once

#include <QtGlobal>

namespace vellora {

// Appends `value` as a varint to a byte container (std::string, std::vector<char>).
template <typename Bytes> void appendVarint(Bytes &bytes, quint64 value)
{
    while (value >= 0x80) {
        bytes.push_back(char(quint8(value) | 0x80));
        value >>= 7;
    }
    bytes.push_back(char(value));
}

inline quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

inline qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

} // namespace vellora
