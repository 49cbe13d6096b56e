#include "servicios/ajustes_de_iconos.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Red = std::pair<QHostAddress, int>;

Red red(const char* texto) {
    return QHostAddress::parseSubnet(QString::fromLatin1(texto));
}

// The IPv4 address whose traffic "direccion" ends up carrying: itself, or the one an IPv6 address
// embeds when it is mapped (::ffff:a.b.c.d), translated (::ffff:0:a.b.c.d), NAT64 (64:ff9b::a.b.c.d)
// or 6to4 (2002:aabb:ccdd::/48). Nothing for any other IPv6 address.
std::optional<QHostAddress> ipv4De(const QHostAddress& direccion) {
    struct Forma {
        Red prefijo;
        int desde; // the byte where the IPv4 address begins
    };
    static const Forma formas[] = {
        {red("::ffff:0:0:0/96"), 12},
        {red("64:ff9b::/96"), 12},
        {red("2002::/16"), 2},
    };
    bool esIPv4 = false;
    const quint32 ipv4 = direccion.toIPv4Address(&esIPv4); // IPv4 itself, mapped, and ::
    if (esIPv4)
        return QHostAddress(ipv4);
    const Q_IPV6ADDR bytes = direccion.toIPv6Address();
    for (const Forma& forma : formas)
        if (direccion.isInSubnet(forma.prefijo))
            return QHostAddress(qFromBigEndian<quint32>(bytes.c + forma.desde));
    return std::nullopt;
}

} // namespace

bool esDireccionPublica(const QHostAddress& direccion) {
    static const Red locales[] = {
        red("0.0.0.0/8"),
        red("10.0.0.0/8"),
        red("100.64.0.0/10"),
        red("127.0.0.0/8"),
        red("169.254.0.0/16"),
        red("172.16.0.0/12"),
        red("192.168.0.0/16"),
        red("198.18.0.0/15"),
        // IPv4-compatible addresses are deprecated and never on the public internet; a host that still
        // routes them sends them through a tunnel to the embedded IPv4 address. Rather than judge that
        // address, none counts as public: the stricter reading. Holds :: and ::1.
        red("::/96"),
        // Each network picks where the IPv4 address sits in its own NAT64 prefix, so it cannot be judged.
        red("64:ff9b:1::/48"),
        red("fc00::/7"),
        red("fe80::/10"),
        red("fec0::/10"),
    };
    const QHostAddress juzgada = ipv4De(direccion).value_or(direccion);
    return std::none_of(std::begin(locales), std::end(locales),
                        [&](const Red& local) { return juzgada.isInSubnet(local); });
}

void resolverConElSistema(const QString& nombre, QObject* contexto, AvisoDeDirecciones aviso) {
    QHostInfo::lookupHost(nombre, contexto,
                          [aviso = std::move(aviso)](const QHostInfo& info) { aviso(info.addresses()); });
}
