/*
 * Keeps one RGB value in step with the X server's current tray. The constructor watches the root
 * window, looks up the tray and only then hooks the connection's socket to the event loop; from
 * there dispatch() drains the events and passes the relevant ones to findManager() or
 * readColors(). findManager() ends in readColors(), so a new manager_ never keeps the old tray's
 * foreground_, and the listener runs once the queue is empty.
 */
#include "platform/linux/X11TrayColors.h"

#include "platform/linux/XcbReply.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarnhalt {

X11TrayColors::X11TrayColors(QObject* parent) : QObject(parent)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return;
    int screen = 0;
    connection_ = xcb_connect(display.constData(), &screen);
    // xcb_connect() never returns null; even a failed connection is an object that has to be
    // released.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    root_ = it.data->root;
    selection_ = internAtom(connection_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
    colors_ = internAtom(connection_, "_NET_SYSTEM_TRAY_COLORS");
    managerAtom_ = internAtom(connection_, "MANAGER");
    // A new tray announces itself to the root window's structure listeners.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before findManager() looks, so a tray that starts in between is still announced to
    // this connection.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);
    findManager();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11TrayColors::dispatch);
}

X11TrayColors::~X11TrayColors()
{
    // The notifier must go before the socket it watches is closed.
    notifier_.reset();
    if (connection_)
        xcb_disconnect(connection_);
}

void X11TrayColors::findManager()
{
    XcbReply owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    manager_ = owner ? owner->owner : 0;
    if (manager_) {
        // Its colours change in place; it ends when the tray quits.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, manager_, XCB_CW_EVENT_MASK, &events);
    }
    readColors();
}

void X11TrayColors::readColors()
{
    // Cleared first, so every early return below leaves no colour rather than the previous one.
    foreground_.reset();
    if (!manager_)
        return;
    XcbReply r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, manager_, colors_, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // Twelve cardinals, four colours of red, green and blue in 16 bits each.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.p) < 3 * 4)
        return;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.p));
    // Clamped before the shift, as 0x10000 would otherwise come out as 0. The values 0xffff,
    // 0x8080 and 0 give 0xff8000.
    auto channel = [](std::uint32_t c) { return (std::min<std::uint32_t>(c, 0xffff) >> 8) & 0xff; };
    foreground_ = channel(v[0]) << 16 | channel(v[1]) << 8 | channel(v[2]);
}

void X11TrayColors::dispatch()
{
    bool changed = false;
    // Runs until the queue is empty: waiting for a reply in the handlers can also pull events off
    // the socket, and those would not wake the notifier again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks an event sent by another client, as a MANAGER message is; left in, it
        // would keep such events from matching their case.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == manager_ && e->atom == colors_) {
                readColors();
                changed = true;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == manager_) {
                findManager();
                changed = true;
            }
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (e->type == managerAtom_ && e->format == 32 && e->data.data32[1] == selection_) {
                findManager();
                changed = true;
            }
            break;
        }
        default: break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The display is gone; so is the tray, and the program with it.
        notifier_->setEnabled(false);
        manager_ = 0;
        foreground_.reset();
    }
    if (changed && listener_)
        listener_();
}

}  // namespace tarnhalt
