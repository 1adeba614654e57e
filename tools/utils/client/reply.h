// The reply of a proxy as it streams in: the status line, the header lines
// and the body, told apart so that client knows where a reply ends on a
// connection that stays open.  Only what marks that end is kept (the
// status, Content-Length, a chunked Transfer-Encoding); every line is held
// in a fixed buffer, and a line longer than it, or a head that breaks the
// HTTP form, leaves the reply to end where the stream ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace client_reply
{

// One status, header, chunk-size or trailer line, its CR LF included.
inline constexpr size_t line_limit = 8192;
// The largest body length a reply may give (a longer one is malformed).
inline constexpr uint64_t length_limit = (uint64_t(1) << 62) - 1;

enum class body_kind {
    unknown,     // the head has not ended yet
    none,        // no body: HEAD, 1xx, 204, 304
    length,      // Content-Length bytes
    chunked,     // chunks up to the last one and its trailer
    until_close, // the rest of the stream (no length given, or the head is malformed)
};

class reader
{
  public:
    // head_request: the request was HEAD, so no reply carries a body.
    explicit reader(bool head_request) : head_request_(head_request) {}

    // Takes the next bytes of the stream and answers how many of them
    // belong to the reply: all of them until it is complete, none after.
    size_t feed(const char *data, size_t size);

    // The reply ended where its head and body said.
    bool complete() const { return state_ == state::done; }
    // The head broke the HTTP form or a line passed line_limit.
    bool malformed() const { return malformed_; }
    int status() const { return status_; }
    body_kind body() const { return body_; }
    uint64_t content_length() const { return content_length_; }
    // Bytes of the last head (status and header lines, up to the empty line).
    uint64_t head_size() const { return head_size_; }

  private:
    enum class state {
        status_line,
        header_line,
        body_bytes,
        chunk_size_line,
        chunk_bytes,
        chunk_end_line,
        trailer_line,
        rest_of_stream,
        done,
    };

    // A whole line, without its line end, in line_ (line_size_ bytes).
    void on_line();
    void on_status_line();
    void on_header_line();
    void on_end_of_head();
    void on_chunk_size_line();
    void give_up();

    bool head_request_;
    state state_ = state::status_line;
    bool malformed_ = false;
    int status_ = 0;
    body_kind body_ = body_kind::unknown;
    bool has_length_ = false;
    bool has_coding_ = false;   // a Transfer-Encoding came
    bool chunked_last_ = false; // and its last coding is chunked
    uint64_t content_length_ = 0;
    uint64_t left_ = 0; // bytes of the body or the current chunk still to come
    uint64_t head_size_ = 0;
    uint64_t head_bytes_ = 0; // of the head being read
    char line_[line_limit];
    size_t line_size_ = 0; // with its line end, as far as it came
};

} // namespace client_reply
