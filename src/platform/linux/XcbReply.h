/*
 * Frees the malloc'd replies that xcb hands to its caller and looks up atoms through one; a null
 * reply is allowed and tests false.
 */
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tarnhalt {

// An xcb reply, freed when it goes out of scope.
template <typename T>
struct XcbReply {
    T* p;
    explicit XcbReply(T* r) : p(r) {}
    ~XcbReply() { std::free(p); }
    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Creates the atom if the server lacks it; 0 means no reply came.
inline std::uint32_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbReply r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

}  // namespace tarnhalt
