#pragma once

// A JSON text read as the JSON library's sax_parse reads it (strict: nothing but blanks after the
// value), event for event, with the same texts admitted and the same values, but holding nothing of
// the text it has passed: the library's lexer keeps every byte since the last string or number for
// its messages, which over a run of brackets and commas (a long list of `{}`) is the whole list.

#include <nlohmann/json.hpp>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvia::json {

namespace scan_detail {

inline bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

inline int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp <= 0x7FF) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The library's reading of a number: integers as integers while they fit, else (and every number
// with a fraction or an exponent) strtod over the text with the locale's decimal point, as it does.
template <typename Sax> class Scanner {
public:
    Scanner(std::string_view text, Sax& sax)
        : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_begin(m_p), m_end(m_p + text.size()),
          m_sax(sax) {
        const std::lconv* loc = std::localeconv();
        m_decimalPoint = loc->decimal_point == nullptr ? '.' : *loc->decimal_point;
    }

    bool run() {
        // A byte order mark at the very start is passed over.
        if (m_p < m_end && *m_p == 0xEF) {
            if (m_end - m_p < 3 || m_p[1] != 0xBB || m_p[2] != 0xBF)
                return fail();
            m_p += 3;
        }
        for (;;) {
            // A value is due.
            skipBlanks();
            if (m_p == m_end)
                return fail();
            switch (*m_p) {
            case '{':
                ++m_p;
                if (!m_sax.start_object(std::size_t(-1)))
                    return false;
                skipBlanks();
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    if (!m_sax.end_object())
                        return false;
                    break;
                }
                m_open.push_back('{');
                if (!member())
                    return false;
                continue;
            case '[':
                ++m_p;
                if (!m_sax.start_array(std::size_t(-1)))
                    return false;
                skipBlanks();
                if (m_p < m_end && *m_p == ']') {
                    ++m_p;
                    if (!m_sax.end_array())
                        return false;
                    break;
                }
                m_open.push_back('[');
                continue;
            case '"':
                if (!string())
                    return fail();
                if (!m_sax.string(m_text))
                    return false;
                break;
            case 't':
                if (!literal("true"))
                    return fail();
                if (!m_sax.boolean(true))
                    return false;
                break;
            case 'f':
                if (!literal("false"))
                    return fail();
                if (!m_sax.boolean(false))
                    return false;
                break;
            case 'n':
                if (!literal("null"))
                    return fail();
                if (!m_sax.null())
                    return false;
                break;
            default:
                if (*m_p == '-' || isDigit(*m_p)) {
                    if (!number())
                        return false;
                    break;
                }
                return fail();
            }
            // A value is whole: close what it ends, up to the next value.
            for (;;) {
                skipBlanks();
                if (m_open.empty()) {
                    // The library takes a NUL byte where a token is due for the end of the text.
                    if (m_p != m_end && *m_p != '\0')
                        return fail();
                    return true;
                }
                if (m_p == m_end)
                    return fail();
                const bool object = m_open.back() == '{';
                if (*m_p == ',') {
                    ++m_p;
                    if (object && !member())
                        return false;
                    break;
                }
                if (*m_p != (object ? '}' : ']'))
                    return fail();
                ++m_p;
                m_open.pop_back();
                if (!(object ? m_sax.end_object() : m_sax.end_array()))
                    return false;
            }
        }
    }

private:
    bool fail() {
        const std::size_t at = std::size_t(m_p - m_begin);
        m_sax.parse_error(at, std::string(),
                          nlohmann::detail::parse_error::create(101, at, "syntax error", nullptr));
        return false;
    }

    void skipBlanks() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // A member's key and its colon; false when the text or the handler ends the read.
    bool member() {
        skipBlanks();
        if (m_p == m_end || *m_p != '"' || !string())
            return fail();
        if (!m_sax.key(m_text))
            return false;
        skipBlanks();
        if (m_p == m_end || *m_p != ':')
            return fail();
        ++m_p;
        return true;
    }

    bool literal(std::string_view word) {
        if (std::size_t(m_end - m_p) < word.size() ||
            std::string_view(reinterpret_cast<const char*>(m_p), word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // The next n bytes lie within the ranges, a pair of bounds per byte.
    bool continuation(std::initializer_list<unsigned char> ranges) {
        const std::size_t n = ranges.size() / 2;
        if (std::size_t(m_end - m_p) < n)
            return false;
        const unsigned char* bound = ranges.begin();
        for (std::size_t i = 0; i < n; ++i, bound += 2)
            if (m_p[i] < bound[0] || m_p[i] > bound[1])
                return false;
        m_text.append(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return true;
    }

    // Four hex digits, or -1.
    int codepoint() {
        if (m_end - m_p < 4)
            return -1;
        int cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                return -1;
            cp = cp * 16 + h;
        }
        m_p += 4;
        return cp;
    }

    bool escape() {
        if (m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"':
            m_text += '"';
            return true;
        case '\\':
            m_text += '\\';
            return true;
        case '/':
            m_text += '/';
            return true;
        case 'b':
            m_text += '\b';
            return true;
        case 'f':
            m_text += '\f';
            return true;
        case 'n':
            m_text += '\n';
            return true;
        case 'r':
            m_text += '\r';
            return true;
        case 't':
            m_text += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int first = codepoint();
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
            return false;
        unsigned cp = unsigned(first);
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            const int second = codepoint();
            if (second < 0xDC00 || second > 0xDFFF)
                return false;
            cp = (unsigned(first) << 10) + unsigned(second) - 0x35FDC00u;
        }
        appendUtf8(m_text, cp);
        return true;
    }

    // The string at m_p, decoded into m_text; false for one the library refuses.
    bool string() {
        ++m_p;
        m_text.clear();
        for (;;) {
            const unsigned char* run = m_p;
            while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
                ++m_p;
            m_text.append(reinterpret_cast<const char*>(run), std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p++;
            bool ok = false;
            if (c == '"')
                return true;
            if (c == '\\') {
                ok = escape();
            } else if (c < 0x20) {
                ok = false;
            } else {
                m_text += char(c);
                if (c >= 0xC2 && c <= 0xDF)
                    ok = continuation({0x80, 0xBF});
                else if (c == 0xE0)
                    ok = continuation({0xA0, 0xBF, 0x80, 0xBF});
                else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                    ok = continuation({0x80, 0xBF, 0x80, 0xBF});
                else if (c == 0xED)
                    ok = continuation({0x80, 0x9F, 0x80, 0xBF});
                else if (c == 0xF0)
                    ok = continuation({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
                else if (c >= 0xF1 && c <= 0xF3)
                    ok = continuation({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
                else if (c == 0xF4)
                    ok = continuation({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
            }
            if (!ok)
                return false;
        }
    }

    // The number at m_p, handed to the handler; false when the text or the handler ends the read.
    bool number() {
        const unsigned char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end)
            return fail();
        if (*m_p == '0') {
            ++m_p;
        } else if (isDigit(*m_p)) {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        } else {
            return fail();
        }
        bool whole = true;
        if (m_p < m_end && *m_p == '.') {
            whole = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail();
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail();
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(m_p);
        if (whole) {
            if (negative) {
                std::int64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first, last, v);
                if (ec == std::errc() && ptr == last)
                    return m_sax.number_integer(v);
            } else {
                std::uint64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first, last, v);
                if (ec == std::errc() && ptr == last)
                    return m_sax.number_unsigned(v);
            }
        }
        m_number.assign(first, last);
        if (m_decimalPoint != '.') {
            for (char& c : m_number)
                if (c == '.')
                    c = m_decimalPoint;
        }
        const double v = std::strtod(m_number.c_str(), nullptr);
        // The library takes a number past the range of a double for no JSON.
        if (!std::isfinite(v)) {
            m_p = start;
            return fail();
        }
        return m_sax.number_float(v, m_number);
    }

    const unsigned char* m_p;
    const unsigned char* const m_begin;
    const unsigned char* const m_end;
    Sax& m_sax;
    char m_decimalPoint = '.';
    std::string m_open; // '{' or '[' per open object or array
    std::string m_text; // the string being read
    std::string m_number;
};

} // namespace scan_detail

// Drives sax (the JSON library's event interface, number_float_t a double) over text: true when the
// text is one JSON value read to its end, false when it is not (sax.parse_error was called) or when
// sax stopped the read.
template <typename Sax> bool scan(std::string_view text, Sax& sax) {
    return scan_detail::Scanner<Sax>(text, sax).run();
}

} // namespace orvia::json
