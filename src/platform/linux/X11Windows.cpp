/*
 * Reports which process owns each top-level window, with the names and type that identify it.
 * list() makes sure of a connection, collects the window ids, then sends the requests for all
 * unseen windows before it reads a reply, which saves a round trip per property. known_ carries
 * the answers from one call to the next: a window keeps what was first read for as long as it
 * stays listed. Ids and atoms belong to one server, so connect() fetches the atoms anew and
 * disconnect() empties the cache.
 */
#include "platform/linux/X11Windows.h"

#include "platform/linux/XcbReply.h"

#include <QDateTime>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarnhalt {
namespace {

// The length counts 32-bit units, so the default of 256 reads at most 1024 bytes and a longer
// value is cut.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, std::uint32_t window, std::uint32_t property,
                                      std::uint32_t type, std::uint32_t length = 256)
{
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

QString propertyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    XcbReply r(xcb_get_property_reply(c, cookie, nullptr));
    if (!r || r->format != 8)
        return {};
    const int length = xcb_get_property_value_length(r.p);
    // The length is passed because the data has no final zero to rely on; zeros inside it survive,
    // which the WM_CLASS split in list() needs.
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.p)), length);
}

}  // namespace

X11Windows::X11Windows(const QString& display) : display_(display) {}

X11Windows::~X11Windows()
{
    disconnect();
}

void X11Windows::disconnect()
{
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    known_.clear();
}

bool X11Windows::connect()
{
    if (connection_ && !xcb_connection_has_error(connection_))
        return true;
    disconnect();
    // Without a display there is nothing to ask; a lost one is retried now and then.
    const QByteArray name = display_.isEmpty() ? qgetenv("DISPLAY") : display_.toLocal8Bit();
    if (name.isEmpty())
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // After a failure at 100000 ms, calls up to 109999 return at once and one at 110000 tries
    // again. Zero means no failure is pending.
    if (now - lastAttempt_ < 10000 && lastAttempt_ != 0)
        return false;
    lastAttempt_ = now;
    int screen = 0;
    connection_ = xcb_connect(name.constData(), &screen);
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        disconnect();
        return false;
    }
    root_ = it.data->root;
    clientList_ = internAtom(connection_, "_NET_CLIENT_LIST");
    wmPid_ = internAtom(connection_, "_NET_WM_PID");
    wmName_ = internAtom(connection_, "_NET_WM_NAME");
    utf8_ = internAtom(connection_, "UTF8_STRING");
    gtkAppID_ = internAtom(connection_, "_GTK_APPLICATION_ID");
    kdeDesktop_ = internAtom(connection_, "_KDE_NET_WM_DESKTOP_FILE");
    windowType_ = internAtom(connection_, "_NET_WM_WINDOW_TYPE");
    typeDock_ = internAtom(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
    typeDesktop_ = internAtom(connection_, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // connect() runs again after a lost connection, and the old atoms would pile up.
    otherTypes_.clear();
    for (const char* name : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
                             "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH"})
        otherTypes_.push_back(internAtom(connection_, name));
    hasResources_ = false;
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_res_id);
        ext && ext->present) {
        XcbReply version(xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
        // Asking for client ids needs version 1.2: 1.1 fails this test, 1.2 and 2.0 pass.
        hasResources_ =
            version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }
    // Success lifts the ten-second wait, so a connection lost later is reopened on the next call.
    lastAttempt_ = 0;
    return true;
}

std::vector<WindowOwner> X11Windows::list()
{
    if (!connect())
        return {};
    xcb_connection_t* c = connection_;
    std::vector<std::uint32_t> windows;
    {
        XcbReply r(xcb_get_property_reply(c, askProperty(c, root_, clientList_, XCB_ATOM_WINDOW, 65536), nullptr));
        if (r && r->format == 32 && r->type == XCB_ATOM_WINDOW) {
            const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(r.p));
            // The length is in bytes: 40 bytes hold ten ids. They are copied because the reply is
            // freed at the end of this block.
            windows.assign(ids, ids + xcb_get_property_value_length(r.p) / 4);
        }
    }
    if (windows.empty()) {
        // No window manager: the root window's mapped, managed children.
        XcbReply tree(xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
        if (tree) {
            const auto* children = xcb_query_tree_children(tree.p);
            const int n = xcb_query_tree_children_length(tree.p);
            std::vector<xcb_get_window_attributes_cookie_t> cookies;
            for (int i = 0; i < n; ++i)
                cookies.push_back(xcb_get_window_attributes(c, children[i]));
            for (int i = 0; i < n; ++i) {
                XcbReply a(xcb_get_window_attributes_reply(c, cookies[static_cast<size_t>(i)], nullptr));
                // Override-redirect windows, such as menus and tooltips, bypass the window manager
                // and are left out.
                if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect)
                    windows.push_back(children[i]);
            }
        }
    }
    // A broken connection shows above only as null replies, which would pass for an empty display;
    // dropping it here lets the next call reconnect.
    if (xcb_connection_has_error(c)) {
        disconnect();
        return {};
    }

    // Properties only for windows not seen before, all asked at once.
    struct Pending {
        std::uint32_t window;
        xcb_get_property_cookie_t pid, wmClass, netName, name, gtkAppID, kdeDesktop, type;
        xcb_res_query_client_ids_cookie_t client;
    };
    std::vector<Pending> pending;
    QHash<std::uint32_t, WindowOwner> current;
    for (std::uint32_t w : windows) {
        if (const auto it = known_.constFind(w); it != known_.constEnd()) {
            current.insert(w, *it);
            continue;
        }
        // The values fill Pending by position, so their order must follow its fields.
        Pending p{w,
                  askProperty(c, w, wmPid_, XCB_ATOM_CARDINAL, 1),
                  askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                  askProperty(c, w, wmName_, utf8_),
                  askProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
                  // Toolkits set these as UTF8_STRING; any 8-bit text will do.
                  askProperty(c, w, gtkAppID_, XCB_GET_PROPERTY_TYPE_ANY),
                  askProperty(c, w, kdeDesktop_, XCB_GET_PROPERTY_TYPE_ANY),
                  askProperty(c, w, windowType_, XCB_ATOM_ATOM, 32),
                  {}};
        if (hasResources_) {
            // Any resource of a client names the client.
            xcb_res_client_id_spec_t wanted{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            p.client = xcb_res_query_client_ids(c, 1, &wanted);
        }
        pending.push_back(p);
    }
    for (const Pending& p : pending) {
        WindowOwner owner;
        if (hasResources_) {
            XcbReply r(xcb_res_query_client_ids_reply(c, p.client, nullptr));
            for (auto it = r ? xcb_res_query_client_ids_ids_iterator(r.p) : xcb_res_client_id_value_iterator_t{};
                 r && it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) == 1) {
                    owner.pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
                    break;
                }
            }
        }
        {
            // Collected even when the server gave a pid, since xcb keeps an unclaimed reply until
            // the connection closes; it is used only if owner.pid is still not positive.
            XcbReply r(xcb_get_property_reply(c, p.pid, nullptr));
            if (owner.pid <= 0 && r && r->format == 32 && xcb_get_property_value_length(r.p) >= 4)
                owner.pid = static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(r.p)));
        }
        // WM_CLASS holds "instance\0class\0".
        const QStringList wmClass = propertyText(c, p.wmClass).split(QChar(0));
        // The split gives instance, class and a final empty string; value() yields an empty string
        // for a part that is missing.
        owner.instance = wmClass.value(0);
        owner.wmClass = wmClass.value(1);
        if (owner.wmClass.isEmpty())
            owner.wmClass = owner.instance;
        owner.gtkAppID = propertyText(c, p.gtkAppID);
        owner.kdeDesktop = propertyText(c, p.kdeDesktop);
        owner.title = propertyText(c, p.netName);
        {
            // A list, most specific first: the first type the standard names decides.
            XcbReply r(xcb_get_property_reply(c, p.type, nullptr));
            const int n = r && r->format == 32 ? xcb_get_property_value_length(r.p) / 4 : 0;
            const auto* types = n > 0 ? static_cast<const std::uint32_t*>(xcb_get_property_value(r.p)) : nullptr;
            // An unknown type followed by dock gives dock; dialog followed by dock stops at dialog
            // and leaves the default, normal.
            for (int i = 0; i < n; ++i) {
                const std::uint32_t t = types[i];
                // internAtom() returns 0 on failure, so a zero entry could match a type that was
                // never interned.
                if (t == 0)
                    continue;
                if (t == typeDock_ || t == typeDesktop_) {
                    owner.type = t == typeDock_ ? WindowType::dock : WindowType::desktop;
                    break;
                }
                if (std::find(otherTypes_.begin(), otherTypes_.end(), t) != otherTypes_.end())
                    break;
            }
        }
        const QString plain = propertyText(c, p.name);
        if (owner.title.isEmpty())
            owner.title = plain;
        // Stored even without a pid, so the window is not asked about again on the next call.
        current.insert(p.window, owner);
    }
    // Replacing the whole map keeps closed windows from piling up, and an id missing from one call
    // is read afresh if it returns.
    known_ = current;
    std::vector<WindowOwner> owners;
    for (std::uint32_t w : windows) {
        const WindowOwner& o = known_[w];
        // Windows without a known process stay in the cache but are not reported; the others keep
        // the order of the window list.
        if (o.pid > 0)
            owners.push_back(o);
    }
    return owners;
}

}  // namespace tarnhalt
