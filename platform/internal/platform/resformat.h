// Layouts of the compiled MENU, DIALOG and ACCELERATORS resources: the
// resource compiler writes them, LoadMenu, DialogBox and LoadAccelerators
// read them. Numbers are little-endian, strings NUL-terminated 8-bit text.
//
//   MENU          items in order; each: u16 flags (MF_* bits, kMenuEnd on the
//                 last item of its level), u16 id (not for MF_POPUP), text.
//                 A pop-up's own items follow it directly.
//   DIALOG        u32 style, u32 exStyle, i16 x, y, cx, cy, u16 point size
//                 (0: no font), u16 item count, caption, face name; then per
//                 item: u32 style, u32 exStyle, i16 x, y, cx, cy, i32 id,
//                 class name, text.
//   ACCELERATORS  per entry: u8 fVirt, u8 0, u16 key, u16 command.
//   ICON          the bytes of the icon file (PNG or ICO).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::resfmt {

constexpr uint16_t kMenuEnd = 0x80;

class Writer {
public:
    void U8(unsigned v) { m_bytes += static_cast<char>(v & 0xff); }
    void U16(unsigned v) { U8(v); U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xffff); U16(v >> 16); }
    void Str(const std::string& s) { m_bytes += s; m_bytes += '\0'; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads what Writer wrote; reading past the end yields zeros and sets Failed().
class Reader {
public:
    Reader(const void* data, size_t size) : m_p(static_cast<const unsigned char*>(data)), m_size(size) {}
    unsigned U8() { return m_pos < m_size ? m_p[m_pos++] : (m_failed = true, 0u); }
    unsigned U16() { unsigned lo = U8(); return lo | (U8() << 8); }
    uint32_t U32() { uint32_t lo = U16(); return lo | (static_cast<uint32_t>(U16()) << 16); }
    int I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    std::string Str() {
        std::string s;
        while (m_pos < m_size && m_p[m_pos]) s += static_cast<char>(m_p[m_pos++]);
        if (m_pos >= m_size) m_failed = true;
        else ++m_pos;
        return s;
    }
    bool AtEnd() const { return m_pos >= m_size; }
    bool Failed() const { return m_failed; }

private:
    const unsigned char* m_p;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

}  // namespace platform::resfmt
