#pragma once
// A growable byte buffer that starts in storage the caller provides (for example a stack array)
// and moves to the heap only when it outgrows it.

// While data equals initial the storage is the caller's; after the first growth data is heap
// storage owned by the buffer, released with vx_buffer_free.
struct vx_buffer
{
    char *initial = nullptr;       // the caller's storage; may be null with capacity 0
    int step = 0;                  // least growth per reallocation; 0 means 1024
    char *data = nullptr;          // current storage
    unsigned capacity = 0;         // bytes available at data
    int length = 0;                // bytes in use
    unsigned initial_capacity = 0; // bytes at initial, to return to them in vx_buffer_free
};

// Sets buf up over the caller's storage (not owned; may be null when capacity is 0).
void vx_buffer_init(vx_buffer *buf, char *initial, unsigned capacity, int step);
// Releases heap storage (if any) and returns buf to its initial storage with length 0.
void vx_buffer_free(vx_buffer *buf);
// True when more than need bytes are available; false (buffer unchanged, failure reported
// through vx_debug) when the storage cannot grow, or for a null buf.
bool vx_buffer_reserve(vx_buffer *buf, unsigned need);
// Makes length bytes in use (new bytes are not initialised); false as for vx_buffer_reserve.
bool vx_buffer_resize(vx_buffer *buf, unsigned length);
// Appends n bytes; false (buffer unchanged) when it cannot grow or bytes is null with n > 0.
bool vx_buffer_append(vx_buffer *buf, const void *bytes, unsigned n);
// The bytes followed by a zero byte, stores length at length_out when not null; null when there
// is no room for the zero byte or buf is null. The buffer keeps ownership.
char *vx_buffer_cstr(vx_buffer *buf, int *length_out);
