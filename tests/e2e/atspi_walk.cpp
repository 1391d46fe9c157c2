// Walks the accessibility bus (AT-SPI, what screen readers read) and prints every object of
// every application as "role | name", indented by depth. Needs a session bus with the
// accessibility bus launcher on it; the items of tables and lists are counted, not walked.
// atspi_walk [MAXDEPTH]
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTextStream>
#include <cstdio>

namespace {

// An object on the accessibility bus is known by both parts: the connection that owns it and its
// path there. The path alone would be ambiguous, as each application has its own set of paths.
struct Ref
{
    QString service;
    QDBusObjectPath path;
};

// Reads a D-Bus structure of a string and an object path. The order of the fields is the wire
// format, so it must match the operator below.
const QDBusArgument &operator>>(const QDBusArgument &arg, Ref &ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const Ref &ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

} // namespace

// Has to stand in the global namespace and before the type is first used as a meta type, which is
// why the unnamed namespace is closed and opened again around it.
Q_DECLARE_METATYPE(Ref)

namespace {

QDBusMessage call(QDBusConnection &bus, const Ref &ref, const QString &interface,
                  const QString &method, const QVariantList &args = {})
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, method);
    m.setArguments(args);
    // Waits at most 5000 ms for the answer. A failure comes back as an error message rather than
    // an exception, so callers have to look at the reply type.
    return bus.call(m, QDBus::Block, 5000);
}

QString nameOf(QDBusConnection &bus, const Ref &ref)
{
    const QDBusMessage r =
        call(bus, ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
        return {};
    // Get wraps the property in a D-Bus variant, so it is unwrapped twice: from the argument to
    // the QDBusVariant, then to the string inside.
    return qvariant_cast<QDBusVariant>(r.arguments().first()).variant().toString();
}

QList<Ref> childrenOf(QDBusConnection &bus, const Ref &ref)
{
    const QDBusMessage r =
        call(bus, ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    QList<Ref> refs;
    // Fills the list through the operator for Ref. A failed call leaves it empty, so the object is
    // treated as having no children.
    if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty())
        qvariant_cast<QDBusArgument>(r.arguments().first()) >> refs;
    return refs;
}

// Prints the object, then goes down into its children depth first, so each line comes under its
// parent, indented two spaces per level.
void walk(QDBusConnection &bus, const Ref &ref, int depth, int maxDepth, QTextStream &out)
{
    const QDBusMessage role =
        call(bus, ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
    const QString roleName =
        role.arguments().isEmpty() ? QString() : role.arguments().first().toString();
    out << QString(depth * 2, u' ') << roleName << " | " << nameOf(bus, ref) << '\n';
    // Flushed line by line, so what has been found is already visible while a later call waits for
    // its answer.
    out.flush();
    // Tested after printing: objects at maxDepth are shown but their children are not.
    // Applications are at depth 0, so a limit of 0 lists them alone.
    if (depth >= maxDepth)
        return;
    // Fetched before the role is looked at because collections need the count. An empty collection
    // prints no count line.
    const QList<Ref> children = childrenOf(bus, ref);
    // The rows and cells of tables and lists are not walked: the control is what is named.
    static const QStringList collections = {QStringLiteral("table"), QStringLiteral("tree table"),
                                            QStringLiteral("list"), QStringLiteral("tree")};
    if (collections.contains(roleName)) {
        if (!children.isEmpty())
            out << QString((depth + 1) * 2, u' ') << "(" << children.size() << " items)\n";
        return;
    }
    for (const Ref &child : children)
        walk(bus, child, depth + 1, maxDepth, out);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both types must be registered before the first GetChildren reply is read; the list relies on
    // the operators of Ref.
    qDBusRegisterMetaType<Ref>();
    qDBusRegisterMetaType<QList<Ref>>();
    // An argument that is not a number reads as 0, which prints the applications only.
    const int maxDepth = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    // The accessibility bus is separate from the session bus, which is only asked for its address.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(get);
    if (!address.isValid()) {
        std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(address.error().message()));
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot connect to the accessibility bus\n");
        return 2;
    }
    QTextStream out(stdout);
    const Ref root{QStringLiteral("org.a11y.atspi.Registry"),
                   QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    // The children of the registry's root are the running applications. The root itself is not
    // printed.
    for (const Ref &application : childrenOf(bus, root))
        walk(bus, application, 0, maxDepth, out);
    return 0;
}
