#include "qt_platform_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sigmill::qtgui {
namespace {

const char PLATFORM_IID[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";

std::string env_or(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// The keys of the platform plugins in the folders Qt searches: the one that
// QT_QPA_PLATFORM_PLUGIN_PATH names, then "platforms" under each library
// path. Only the plugins' metadata is read; nothing is loaded.
std::set<std::string> platform_keys(const QString& plugin_path)
{
    QStringList dirs;
    if (!plugin_path.isEmpty())
        dirs << plugin_path;
    for (const QString& lib : QCoreApplication::libraryPaths())
        dirs << lib + QStringLiteral("/platforms");
    std::set<std::string> keys;
    for (const QString& dir : dirs) {
        const QDir d(dir);
        for (const QString& file : d.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(d.absoluteFilePath(file)).metaData();
            if (!meta.value(QStringLiteral("IID")).toString().startsWith(PLATFORM_IID))
                continue;
            const QJsonArray names = meta.value(QStringLiteral("MetaData"))
                                         .toObject()
                                         .value(QStringLiteral("Keys"))
                                         .toArray();
            for (const QJsonValue& k : names)
                keys.insert(k.toString().toLower().toStdString());
        }
    }
    return keys;
}

// Whether an X server answers on DISPLAY, asked through the library that
// Qt's xcb plugin connects with (loaded here only for the question).
bool x_server_answers()
{
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
    using connect_fn = void* (*)(const char*, int*);
    using has_error_fn = int (*)(void*);
    using disconnect_fn = void (*)(void*);
    auto xcb_connect = reinterpret_cast<connect_fn>(dlsym(lib, "xcb_connect"));
    auto has_error = reinterpret_cast<has_error_fn>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<disconnect_fn>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (xcb_connect && has_error && disconnect) {
        void* c = xcb_connect(nullptr, nullptr);
        ok = c && has_error(c) == 0;
        disconnect(c);
    }
    dlclose(lib);
    return ok;
}

// Whether a Wayland compositor listens on WAYLAND_DISPLAY (default
// "wayland-0"), a socket under XDG_RUNTIME_DIR unless the name is absolute.
bool wayland_compositor_answers()
{
    std::string path = env_or("WAYLAND_DISPLAY", "wayland-0");
    if (path.empty() || path[0] != '/') {
        const char* run = std::getenv("XDG_RUNTIME_DIR");
        if (!run)
            return false;
        path = std::string(run) + "/" + (path.empty() ? "wayland-0" : path);
    }
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// The platforms Qt tries, in order: QT_QPA_PLATFORM when set and not empty
// (";" separates fallbacks), else the session's with xcb as fallback.
QStringList requested_platforms()
{
    const QString env = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!env.isEmpty())
        return env.split(QLatin1Char(';'));
    const std::string session = env_or("XDG_SESSION_TYPE", "");
    if (session == "wayland")
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

} // namespace

std::string qt_platform_failure()
{
    const QString plugin_path = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    const std::string in = "\"" + plugin_path.toStdString() + "\"";
    const std::set<std::string> keys = platform_keys(plugin_path);

    std::string lines;
    for (const QString& request : requested_platforms()) {
        // Arguments follow the name after ":".
        const std::string name = request.section(QLatin1Char(':'), 0, 0).toLower().toStdString();
        if (keys.count(name) == 0) {
            lines += "qt.qpa.plugin: Could not find the Qt platform plugin \"" + name + "\" in " +
                     in + "\n";
            continue;
        }
        if (name == "xcb" && !x_server_answers()) {
            lines += "qt.qpa.xcb: could not connect to display " + env_or("DISPLAY", "") + "\n";
        } else if (name.compare(0, 7, "wayland") == 0 && !wayland_compositor_answers()) {
            // Only the plugin line below is given for Wayland.
        } else {
            return "";
        }
        lines += "qt.qpa.plugin: Could not load the Qt platform plugin \"" + name + "\" in " + in +
                 " even though it was found.\n";
    }

    std::string available;
    for (const std::string& k : keys)
        available += (available.empty() ? "" : ", ") + k;
    return lines +
           "This application failed to start because no Qt platform plugin could be initialized. "
           "Reinstalling the application may fix this problem.\n\nAvailable platform plugins "
           "are: " +
           available + ".";
}

} // namespace sigmill::qtgui
