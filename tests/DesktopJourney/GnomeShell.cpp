/*
 * Talks to the desktop shell and its compositor over the session bus with blocking calls. State is
 * read by running a script inside the shell, whose answer comes back as JSON text and is unpacked
 * into a View; the overview switch goes through the standard properties interface instead. Typing
 * needs a remote-desktop session, so plugKeyboard has to succeed before tap sends anything. The
 * session's object path is the one piece of state the methods share, and the destructor uses it to
 * stop the session.
 */
#include "DesktopJourney/GnomeShell.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <linux/input-event-codes.h>

#include <sstream>

namespace desktop_testing {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
// Serves as bus name and as interface name; the interface of a single session is this with
// ".Session" added.
const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
// Milliseconds one call may block, so a shell that hangs costs a test five seconds a call instead
// of stalling it for good.
constexpr int callLimit = 5000;

// What the shell shows, as one object the evaluator returns as text.
const char* const viewScript = R"JS((() => {
    const rect = r => ({x: r.x, y: r.y, width: r.width, height: r.height});
    const display = global.display;
    const monitors = [];
    for (let index = 0; index < display.get_n_monitors(); index++)
        monitors.push(rect(display.get_monitor_geometry(index)));
    const windows = global.get_window_actors().map(actor => actor.get_meta_window())
        .filter(window => window.get_window_type() === Meta.WindowType.NORMAL)
        .map(window => ({
            id: window.get_stable_sequence(), pid: window.get_pid(), appId: window.get_wm_class() || '',
            title: window.get_title() || '', monitor: window.get_monitor(), frame: rect(window.get_frame_rect()),
            fullScreen: window.is_fullscreen(), focused: window.has_focus(),
            demandsAttention: window.demands_attention || window.urgent,
        }));
    return {
        overview: Main.overview.visible, shellHoldsTheKeyboard: Main.modalCount > 0,
        topBarShown: Main.layoutManager.panelBox.visible && Main.layoutManager.panelBox.opacity > 0,
        monitors, windows,
    };
})())JS";

// A field that is missing or not a number reads as 0, so an empty object gives an empty rectangle
// at the origin.
QRect rectOf(const QJsonObject& object)
{
    return {object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt(),
            object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt()};
}

} // namespace

GnomeShell::GnomeShell() : m_bus(QDBusConnection::sessionBus()) {}

GnomeShell::~GnomeShell()
{
    // The path is set only once a session has started, so without a keyboard there is nothing to
    // stop.
    if (!m_session.isEmpty()) {
        const auto stop = QDBusMessage::createMethodCall(remoteDesktop, m_session, remoteDesktop + QStringLiteral(".Session"),
                                                         QStringLiteral("Stop"));
        m_bus.call(stop, QDBus::Block, callLimit);
    }
}

bool GnomeShell::isRunning()
{
    const auto bus = QDBusConnection::sessionBus();
    // The order matters: the bus interface is null without a connection, and a failed query counts
    // as not registered.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(shellService).value();
}

// Eval answers with two values, whether the script ran and its result as text. A bus error, a
// timeout or a script that threw all come back as nullopt, so callers cannot tell them apart.
std::optional<QString> GnomeShell::evaluate(const QString& code) const
{
    auto call = QDBusMessage::createMethodCall(shellService, shellPath, shellService, QStringLiteral("Eval"));
    call << code;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callLimit);
    const auto arguments = reply.arguments();
    // The reply's type and size are checked first, since an error reply carries other arguments
    // and indexing it would go wrong.
    if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 2 || !arguments[0].toBool())
        return std::nullopt;
    return arguments[1].toString();
}

// Gives nullopt only when the script could not be run. A key absent from the answer takes its JSON
// default, false, 0 or empty text, so the names read here must match those in viewScript exactly.
std::optional<GnomeShell::View> GnomeShell::view() const
{
    const auto text = evaluate(QString::fromUtf8(viewScript));
    if (!text)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    View view;
    view.overview = object.value(QStringLiteral("overview")).toBool();
    view.shellHoldsTheKeyboard = object.value(QStringLiteral("shellHoldsTheKeyboard")).toBool();
    view.topBarShown = object.value(QStringLiteral("topBarShown")).toBool();
    for (const auto& monitor : object.value(QStringLiteral("monitors")).toArray())
        view.monitors.push_back(rectOf(monitor.toObject()));
    // Keeps the order the script lists the windows in, which describe relies on for its heading.
    for (const auto& entry : object.value(QStringLiteral("windows")).toArray()) {
        const QJsonObject window = entry.toObject();
        view.windows.push_back({
            .id = static_cast<std::uint32_t>(window.value(QStringLiteral("id")).toInteger()),
            .pid = window.value(QStringLiteral("pid")).toInteger(),
            .appId = window.value(QStringLiteral("appId")).toString().toStdString(),
            .title = window.value(QStringLiteral("title")).toString().toStdString(),
            .monitor = window.value(QStringLiteral("monitor")).toInt(),
            .frame = rectOf(window.value(QStringLiteral("frame")).toObject()),
            .fullScreen = window.value(QStringLiteral("fullScreen")).toBool(),
            .focused = window.value(QStringLiteral("focused")).toBool(),
            .demandsAttention = window.value(QStringLiteral("demandsAttention")).toBool(),
        });
    }
    return view;
}

// Also false when the property cannot be read, so false alone does not prove that the overview is
// hidden.
bool GnomeShell::overviewActive() const
{
    auto call = QDBusMessage::createMethodCall(shellService, shellPath, properties, QStringLiteral("Get"));
    call << shellService << QStringLiteral("OverviewActive");
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callLimit);
    return reply.isValid() && reply.value().variant().toBool();
}

void GnomeShell::showOverview()
{
    auto call = QDBusMessage::createMethodCall(shellService, shellPath, properties, QStringLiteral("Set"));
    // Set takes its value as a variant; a bare bool would give the message a different signature.
    call << shellService << QStringLiteral("OverviewActive") << QVariant::fromValue(QDBusVariant(true));
    // The reply is not looked at; overviewActive tells whether the change took hold.
    m_bus.call(call, QDBus::Block, callLimit);
}

// Finds the window by the same stable sequence number that View reports as id. The request goes to
// the window's program, which may take a while to act on it, and an id that matches no window does
// nothing.
void GnomeShell::close(std::uint32_t window) const
{
    evaluate(QStringLiteral("global.get_window_actors().map(actor => actor.get_meta_window())"
                            ".filter(window => window.get_stable_sequence() === %1)"
                            ".forEach(window => window.delete(global.get_current_time()))")
                 .arg(window));
}

// A second call returns true without making another session. CreateSession hands back an object
// path, and Start is then called on that object.
bool GnomeShell::plugKeyboard()
{
    if (!m_session.isEmpty())
        return true;
    const auto create = QDBusMessage::createMethodCall(remoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                                       remoteDesktop, QStringLiteral("CreateSession"));
    const QDBusReply<QDBusObjectPath> session = m_bus.call(create, QDBus::Block, callLimit);
    if (!session.isValid())
        return false;
    const auto start = QDBusMessage::createMethodCall(remoteDesktop, session.value().path(),
                                                      remoteDesktop + QStringLiteral(".Session"), QStringLiteral("Start"));
    if (m_bus.call(start, QDBus::Block, callLimit).type() != QDBusMessage::ReplyMessage)
        return false;
    // Set only after Start has succeeded, and before the tap below, which refuses to send without
    // it.
    m_session = session.value().path();
    // The compositor makes the session's keyboard at its first key, and a program that has not
    // yet heard of a keyboard loses that key: a modifier alone, which nothing acts on, makes it.
    return tap(KEY_LEFTSHIFT);
}

bool GnomeShell::tap(std::uint32_t key, std::initializer_list<std::uint32_t> held)
{
    if (m_session.isEmpty())
        return false;
    // Sends one press or release and waits for the answer, so events reach the compositor in the
    // order they are made here.
    const auto send = [&](std::uint32_t code, bool pressed) {
        auto call = QDBusMessage::createMethodCall(remoteDesktop, m_session, remoteDesktop + QStringLiteral(".Session"),
                                                   QStringLiteral("NotifyKeyboardKeycode"));
        call << code << pressed;
        return m_bus.call(call, QDBus::Block, callLimit).type() == QDBusMessage::ReplyMessage;
    };
    bool sent = true;
    // The call to send stands left of && so that it runs even after an earlier failure; the other
    // way round, one failed press would skip the releases and leave keys held down. With Q and
    // held Control, Shift the sequence is Control down, Shift down, Q down, Q up, Shift up,
    // Control up.
    for (const std::uint32_t modifier : held)
        sent = send(modifier, true) && sent;
    sent = send(key, true) && sent;
    sent = send(key, false) && sent;
    for (auto modifier = std::rbegin(held); modifier != std::rend(held); ++modifier)
        sent = send(*modifier, false) && sent;
    return sent;
}

// Text for failure messages, one line a window, such as: 7 4211 Editor "Notes" on 0 at 0,32
// 800x600 focused. Flags that are false leave no trace.
std::string describe(const GnomeShell::View& view)
{
    std::ostringstream text;
    text << (view.overview ? "the overview shows; " : "") << (view.shellHoldsTheKeyboard ? "the shell holds the keyboard; " : "")
         << (view.topBarShown ? "the top bar shows; " : "") << "windows, bottom to top:\n";
    for (const auto& window : view.windows) {
        text << "  " << window.id << " " << window.pid << " " << window.appId << " \"" << window.title << "\" on "
             << window.monitor << " at " << window.frame.x() << "," << window.frame.y() << " " << window.frame.width()
             << "x" << window.frame.height() << (window.fullScreen ? " full screen" : "") << (window.focused ? " focused" : "")
             << (window.demandsAttention ? " demands attention" : "") << "\n";
    }
    return text.str();
}

} // namespace desktop_testing
