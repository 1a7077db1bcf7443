#pragma once
// Percent-escaping of URL parts.

// Escapes the bytes from src up to src_end (null: up to the terminating zero) into dst, always
// zero-terminated, and returns the bytes written before the zero; output that does not fit is
// cut at a whole byte or escape. An existing upper-case %XX escape is kept unless
// escape_every_percent is set. Returns 0 and writes nothing when src or dst is null or
// dst_capacity is 0.
unsigned vx_url_escape(const char *src, const char *src_end, char *dst, unsigned dst_capacity,
                       int escape_every_percent);
// vx_url_escape up to the terminating zero, keeping existing escapes; dst when something was
// written, null for an empty result (or null arguments).
char *vx_url_escape_str(const char *src, char *dst, unsigned dst_capacity);
