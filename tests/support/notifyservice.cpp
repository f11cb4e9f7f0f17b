// A notification service for tests: it takes the name of the desktop's
// notification service on the session bus it is started on and writes each
// notification it is sent as one line (application, summary and body,
// separated by tabs; a line end in the body as "\n") to the file named by
// its one argument. It writes "ready" there first, once the name is its own.
//   notifyservice FILE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

class CNotifications : public QDBusVirtualObject {
public:
    explicit CNotifications(const QString& path) : m_path(path) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QList<QVariant> args = message.arguments();
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QVariant(QStringList{"body"})));
            return true;
        }
        if (message.member() != "Notify" || args.size() < 5) return false;
        QString body = args[4].toString();
        body.replace("\n", "\\n");
        Write(args[0].toString() + "\t" + args[3].toString() + "\t" + body);
        connection.send(message.createReply(QVariant(++m_uId)));
        return true;
    }

    void Write(const QString& line) {
        QFile f(m_path);
        if (!f.open(QIODevice::Append)) return;
        f.write((line + "\n").toUtf8());
    }

private:
    QString m_path;
    uint m_uId = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    CNotifications notifications(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject("/org/freedesktop/Notifications", &notifications) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "notifyservice: the session bus refused the name\n");
        return 1;
    }
    notifications.Write("ready");
    return app.exec();
}
