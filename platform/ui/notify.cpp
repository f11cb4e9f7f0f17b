// Desktop notifications over the session's D-Bus: the freedesktop
// Notifications service, when one is there or the bus can start one. A
// notification is sent without waiting for its answer, so that a slow
// desktop never holds a window up; only the first one asks the service
// (waiting half a second at most) whether it reads markup in the body.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "form.h"

namespace platform::ui {

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";

// A service that reads markup in the body would take "<" for a tag.
QString BodyFor(QDBusConnection& bus, const QString& body) {
    static int s_iMarkup = -1;
    if (s_iMarkup < 0) {
        QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService, "GetCapabilities");
        QDBusReply<QStringList> caps = bus.call(ask, QDBus::Block, 500);
        s_iMarkup = caps.isValid() && caps.value().contains("body-markup") ? 1 : 0;
    }
    return s_iMarkup ? body.toHtmlEscaped() : body;
}

// The session bus, connected again when the connection was lost or the
// session's address is another (a bus that went away, a session started
// anew): the toolkit's own session bus keeps the address it first read.
QDBusConnection SessionBus() {
    static const QString kName = "platform-notifications";
    static QString s_address;
    QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    if (QDBusConnection bus(kName); bus.isConnected() && address == s_address) return bus;
    QDBusConnection::disconnectFromBus(kName);
    s_address = address;
    if (address.isEmpty()) return QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName);
    return QDBusConnection::connectToBus(address, kName);
}

}  // namespace

bool QtBackendNotify(const char* app, const char* summary, const char* body) {
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return false;
    QDBusReply<bool> there = names->isServiceRegistered(kService);
    bool bThere = there.isValid() && there.value();
    if (!bThere) {
        // Many desktops have the bus start their service only when the
        // first notification is sent to it.
        QDBusReply<QStringList> startable = names->activatableServiceNames();
        bThere = startable.isValid() && startable.value().contains(kService);
    }
    if (!bThere) return false;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    m << ToQ(app) << 0u << QString() << ToQ(summary) << BodyFor(bus, ToQ(body)) << QStringList() << QVariantMap()
      << -1;
    return bus.send(m);
}

}  // namespace platform::ui
