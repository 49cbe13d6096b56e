// Tunables of the site icon service: the clock of the cache timestamps, the limits of a fetch, the
// judgement of addresses, the name look-up and the file system of the cache. The defaults are the
// application's; tests shorten them, answer names themselves or hand in a faulty file system. Plain
// values, copied to the workers.
#pragma once

#include "base/sistema_de_archivos.h"

#include <QList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class QHostAddress;
class QObject;
class QString;

// Microseconds since 1970-01-01 00:00 UTC. Called on worker threads.
using Reloj = std::function<qint64()>;

inline qint64 relojDelSistema() {
    const auto desdeEpoca = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(desdeEpoca).count();
}

// Whether an address counts as being on the public internet. Called on the network thread.
using EsPublica = bool (*)(const QHostAddress& direccion);

// False for the addresses of the user's own machine and network, and for those that lead there:
// loopback (127.0.0.0/8), private (10/8, 172.16/12, 192.168/16, fc00::/7), carrier-grade NAT
// (100.64/10, which mesh VPNs use too), benchmarking (198.18/15), link-local (169.254/16, fe80::/10),
// site-local (fec0::/10), local-use NAT64 (64:ff9b:1::/48), the unspecified ones (0.0.0.0/8, ::),
// which reach the machine itself, and every IPv4-compatible one (::/96, ::1 included). An IPv6
// address that carries an IPv4 one (mapped, translated, NAT64 64:ff9b::/96, 6to4 2002::/16) is judged
// by that IPv4 address. True for any other address.
bool esDireccionPublica(const QHostAddress& direccion);

// Receives the addresses of a name, none when it does not resolve.
using AvisoDeDirecciones = std::function<void(const QList<QHostAddress>& direcciones)>;

// Looks up the addresses of the host name "nombre" (never an address literal) and gives them to
// "aviso" once, on the thread of "contexto" and only while "contexto" lives, possibly before it
// returns. Called on the network thread.
using Resolutor = std::function<void(const QString& nombre, QObject* contexto, AvisoDeDirecciones aviso)>;

// Asks the system's resolver (QHostInfo).
void resolverConElSistema(const QString& nombre, QObject* contexto, AvisoDeDirecciones aviso);

struct AjustesDeIconos {
    Reloj reloj = relojDelSistema;
    // A response body longer than this many bytes, announced or received, fails the fetch.
    qint64 cuerpoMaximo = 1024 * 1024;
    // A connection or transfer that stays silent this long fails the fetch.
    std::chrono::milliseconds silencioMaximo{20000};
    // A fetch still running this long after its request was sent fails, however it trickles.
    std::chrono::milliseconds duracionMaxima{60000};
    // A redirect from a public address to one that is not fails the fetch.
    EsPublica esPublica = esDireccionPublica;
    // Each host name of a fetch is looked up once per request, and the request goes to an address
    // of that answer.
    Resolutor resolutor = resolverConElSistema;
    // Used from several workers at once.
    std::shared_ptr<SistemaDeArchivos> sistemaDeArchivos = SistemaDeArchivos::real();
};
