/*
 * Finds the end of an HTTP reply in a stream that arrives in pieces of whatever size. feed gathers
 * a line in line_ until its line feed and passes it to on_line, which picks the handler for the
 * current state; the handler sets the next state. Body and chunk bytes are not stored, only
 * counted down in left_. Once the state is done, feed takes nothing more; after give_up it takes
 * everything, since only the close of the stream can then end the reply.
 */
#include "reply.h"

#include <algorithm>
#include <cstring>

namespace client_reply
{

namespace
{

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only a is lowered, so word must be given in lower case.
bool same_word(const char *a, size_t size, const char *word)
{
    if (std::strlen(word) != size)
        return false;
    for (size_t i = 0; i < size; ++i)
        if (lower(a[i]) != word[i])
            return false;
    return true;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A header name's characters: visible ones except the separators.
bool is_token(char c)
{
    // strchr would also match a null character, but the first comparison has already refused it.
    return c > ' ' && c < 0x7f && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

int hex_digit(char c)
{
    if (is_digit(c))
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

size_t reader::feed(const char *data, size_t size)
{
    size_t used = 0;
    while (used < size) {
        switch (state_) {
        case state::done:
            return used;
        case state::rest_of_stream:
            return size;
        case state::body_bytes:
        case state::chunk_bytes: {
            // The minimum is taken in 64 bits so that a large left_ is not cut where size_t is
            // narrower; the result never exceeds size - used.
            uint64_t n = std::min<uint64_t>(left_, size - used);
            used += size_t(n);
            left_ -= n;
            if (left_ == 0)
                state_ = state_ == state::body_bytes ? state::done : state::chunk_end_line;
            break;
        }
        default: {
            const char *start = data + used;
            const void *end = std::memchr(start, '\n', size - used);
            size_t n = end ? size_t(static_cast<const char *>(end) - start) + 1 : size - used;
            // line_size_ never passes line_limit, so the subtraction cannot wrap. A line of 8192
            // bytes with its line feed fits, one of 8193 does not.
            if (n > line_limit - line_size_) {
                give_up();
                return size;
            }
            std::memcpy(line_ + line_size_, start, n);
            line_size_ += n;
            used += n;
            // Counted before on_line runs, because the empty line that ends the head makes
            // on_end_of_head read this total.
            if (state_ == state::status_line || state_ == state::header_line)
                head_bytes_ += n;
            if (end)
                on_line();
        }
        }
    }
    return used;
}

void reader::on_line()
{
    // on_line is called only once a line feed is stored, so line_size_ is at least 1. A line feed
    // without a carriage return is accepted too.
    size_t size = line_size_ - 1; // without the line feed
    if (size > 0 && line_[size - 1] == '\r')
        --size;
    line_size_ = size; // the line's text
    switch (state_) {
    case state::status_line:
        on_status_line();
        break;
    case state::header_line:
        on_header_line();
        break;
    case state::chunk_size_line:
        on_chunk_size_line();
        break;
    case state::chunk_end_line:
        if (size == 0)
            state_ = state::chunk_size_line;
        else
            give_up();
        break;
    case state::trailer_line:
        if (size == 0)
            state_ = state::done;
        else if (is_blank(line_[0]))
            give_up();
        break;
    default:
        break;
    }
    line_size_ = 0;
}

// "HTTP/" major "." minor SP three digits, then the end or SP and a reason.
void reader::on_status_line()
{
    const char *p = line_, *end = line_ + line_size_;
    if (line_size_ < 5 || std::memcmp(p, "HTTP/", 5) != 0) {
        give_up();
        return;
    }
    p += 5;
    // The first pass reads the major number up to ".", the second the minor up to the space. A
    // fourth digit stops the scan on a character that is neither, and the line is refused.
    for (int part = 0; part < 2; ++part) {
        const char *digits = p;
        while (p < end && is_digit(*p) && p - digits < 3)
            ++p;
        if (p == digits || p == end || *p != (part == 0 ? '.' : ' ')) {
            give_up();
            return;
        }
        ++p;
    }
    if (end - p < 3 || !is_digit(p[0]) || !is_digit(p[1]) || !is_digit(p[2]) ||
        (end - p > 3 && p[3] != ' ')) {
        give_up();
        return;
    }
    status_ = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    state_ = state::header_line;
}

void reader::on_header_line()
{
    if (line_size_ == 0) {
        on_end_of_head();
        return;
    }
    const char *end = line_ + line_size_;
    const char *colon = line_;
    // Stops at the first character that cannot be in a name, so "Name : x" fails on the blank
    // before its colon.
    while (colon < end && is_token(*colon))
        ++colon;
    // A folded line, a name with other characters or none, no colon.
    if (colon == line_ || colon == end || *colon != ':') {
        give_up();
        return;
    }
    const char *value = colon + 1;
    while (value < end && is_blank(*value))
        ++value;
    const char *value_end = end;
    while (value_end > value && is_blank(value_end[-1]))
        --value_end;
    size_t name_size = size_t(colon - line_);

    if (same_word(line_, name_size, "content-length")) {
        uint64_t length = 0;
        if (value == value_end) {
            give_up();
            return;
        }
        for (const char *p = value; p < value_end; ++p) {
            // Tests for overflow before multiplying. With a limit of 120 and length 12, digit 0
            // passes (12 > 12 is false) and digit 1 fails (12 > 11), as 121 would be too large.
            if (!is_digit(*p) || length > (length_limit - uint64_t(*p - '0')) / 10) {
                give_up();
                return;
            }
            length = length * 10 + uint64_t(*p - '0');
        }
        // A repeated equal length is harmless; two different ones would leave the end of the body
        // undecided.
        if (has_length_ && length != content_length_) {
            give_up();
            return;
        }
        has_length_ = true;
        content_length_ = length;
    } else if (same_word(line_, name_size, "transfer-encoding")) {
        // The codings apply in order; only a last "chunked" tells the end.
        const char *last = value_end;
        while (last > value && last[-1] != ',')
            --last;
        while (last < value_end && is_blank(*last))
            ++last;
        has_coding_ = true;
        chunked_last_ = same_word(last, size_t(value_end - last), "chunked");
    }
}

void reader::on_end_of_head()
{
    head_size_ = head_bytes_;
    head_bytes_ = 0;
    if (status_ >= 100 && status_ < 200) {
        // An interim reply; the real one follows with a head of its own.
        has_length_ = has_coding_ = chunked_last_ = false;
        content_length_ = 0;
        state_ = state::status_line;
        return;
    }
    // Comes before the length and coding checks: a 304 with "Content-Length: 9" still ends at its
    // head.
    if (head_request_ || status_ == 204 || status_ == 304) {
        body_ = body_kind::none;
        state_ = state::done;
    } else if (has_coding_) {
        // A transfer coding outranks Content-Length, whichever header came first.
        body_ = chunked_last_ ? body_kind::chunked : body_kind::until_close;
        state_ = chunked_last_ ? state::chunk_size_line : state::rest_of_stream;
    } else if (has_length_) {
        body_ = body_kind::length;
        left_ = content_length_;
        // A zero length completes at once; in body_bytes the reply would stay incomplete until
        // another feed call.
        state_ = left_ ? state::body_bytes : state::done;
    } else {
        body_ = body_kind::until_close;
        state_ = state::rest_of_stream;
    }
}

// Hex digits, then blanks, then the end or ";" and extensions.
void reader::on_chunk_size_line()
{
    const char *p = line_, *end = line_ + line_size_;
    uint64_t size = 0;
    int digits = 0;
    for (; p < end && hex_digit(*p) >= 0; ++p, ++digits) {
        // Fifteen hex digits are 60 bits, so size stays below length_limit. Leading zeros count as
        // digits too.
        if (digits == 15) {
            give_up();
            return;
        }
        size = size * 16 + uint64_t(hex_digit(*p));
    }
    while (p < end && is_blank(*p))
        ++p;
    if (digits == 0 || (p < end && *p != ';')) {
        give_up();
        return;
    }
    left_ = size;
    // A size of zero marks the last chunk, which has no data and no line end of its own, only the
    // trailer.
    state_ = size ? state::chunk_bytes : state::trailer_line;
}

// May also be called from a chunk line, after the body has begun; body_ then changes from chunked
// to until_close. No state follows rest_of_stream, so complete() stays false from here on.
void reader::give_up()
{
    malformed_ = true;
    body_ = body_kind::until_close;
    state_ = state::rest_of_stream;
}

} // namespace client_reply
