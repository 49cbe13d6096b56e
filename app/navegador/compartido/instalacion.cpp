/*
 * Writes and removes the native messaging manifests that tell Firefox, Chromium or Chrome where
 * the host program is. rutaDelManifiesto places each browser's file under the home folder, and
 * manifiesto builds its JSON. instalar and desinstalar first check the home folder, then refuse a
 * symbolic link, then read any manifest already there to learn which program it names, and only
 * after that write or delete the file through the SistemaDeArchivos seam. A program counts as this
 * one by its file name alone, in whatever folder it sits. Every refusal or failure becomes a Fallo
 * with text meant for the user.
 */
#include "navegador/compartido/instalacion.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/sistema_de_archivos.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

namespace instalacion {

namespace {

QString nombreVisible(Navegador navegador) {
    switch (navegador) {
    case Navegador::firefox:
        return QStringLiteral("Firefox");
    case Navegador::chromium:
        return QStringLiteral("Chromium");
    case Navegador::chrome:
        return QStringLiteral("Google Chrome");
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

// What the manifest at "ruta" points to: nothing when there is no file, "" when it cannot be read.
std::optional<QString> programaInstalado(SistemaDeArchivos& sistema, const QString& ruta) {
    QByteArray datos;
    // ENOENT is kept apart from other errors: a missing file means nothing is installed, while an
    // unreadable one is treated as another program's.
    const int error = sistema.leer(ruta, datos);
    if (error == ENOENT)
        return std::nullopt;
    if (error)
        return QString();
    // Text that is not JSON, or that has no "path", gives "" just as an unreadable file does, so
    // it never counts as this program.
    return QJsonDocument::fromJson(datos).object().value(QStringLiteral("path")).toString();
}

bool esNuestro(const QString& programa) {
    // Only the file name is compared: "/opt/x/norvalia-navegador" counts as this program and
    // "/usr/bin/otro" does not.
    return QFileInfo(programa).fileName() == nombreDelPrograma;
}

// Throws when the home folder "inicio" cannot be used: a relative one would put the manifest under the
// working folder.
void comprobarInicio(const QString& inicio) {
    if (inicio.isEmpty())
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[5306172948] No se sabe cuál es su carpeta personal: HOME no está definida."),
                    Fallo::Texto::paraElUsuario);
    if (!inicio.startsWith(QLatin1Char('/')))
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[9425729094] Su carpeta personal (HOME) no es una ruta absoluta: «%1». No se "
                                   "hizo nada.")
                        .arg(inicio),
                    Fallo::Texto::paraElUsuario);
}

// Whether "ruta" is a symbolic link, which is never followed nor removed: whoever made it meant something
// else by it.
bool esEnlace(SistemaDeArchivos& sistema, const QString& ruta) {
    QString destino;
    const int error = sistema.leerEnlace(ruta, destino);
    // readlink succeeds only on a link. ENAMETOOLONG leaves the question open and is refused as
    // well; ENOENT and EINVAL let the caller go on.
    return error == 0 || error == ENAMETOOLONG;
}

} // namespace

std::optional<Navegador> navegadorDe(const QString& nombre) {
    if (nombre == QLatin1String("firefox"))
        return Navegador::firefox;
    if (nombre == QLatin1String("chromium"))
        return Navegador::chromium;
    if (nombre == QLatin1String("chrome"))
        return Navegador::chrome;
    return std::nullopt;
}

QString rutaDelManifiesto(Navegador navegador, const QString& inicio) {
    QString carpeta;
    switch (navegador) {
    case Navegador::firefox:
        // Each folder starts with '/', so an "inicio" of "/home/u" gives
        // "/home/u/.mozilla/native-messaging-hosts/org.keepassxc.keepassxc_browser.json".
        carpeta = QStringLiteral("/.mozilla/native-messaging-hosts/");
        break;
    case Navegador::chromium:
        carpeta = QStringLiteral("/.config/chromium/NativeMessagingHosts/");
        break;
    case Navegador::chrome:
        carpeta = QStringLiteral("/.config/google-chrome/NativeMessagingHosts/");
        break;
    }
    return inicio + carpeta + nombreDelAnfitrion + QStringLiteral(".json");
}

QByteArray manifiesto(Navegador navegador, const QString& programa) {
    QJsonObject objeto{{QStringLiteral("name"), nombreDelAnfitrion},
                       {QStringLiteral("description"), QStringLiteral("Norvalia para KeePassXC-Browser")},
                       {QStringLiteral("path"), programa},
                       {QStringLiteral("type"), QStringLiteral("stdio")}};
    // Firefox names the extensions allowed to start the host by their ID under allowed_extensions;
    // Chromium-based browsers take chrome-extension origins under allowed_origins.
    if (navegador == Navegador::firefox)
        objeto.insert(QStringLiteral("allowed_extensions"),
                      QJsonArray{QStringLiteral("keepassxc-browser@keepassxc.org")});
    else
        objeto.insert(QStringLiteral("allowed_origins"),
                      QJsonArray{QStringLiteral("chrome-extension://oboonakemofpalcgghocfoadofidjkkk/"),
                                 QStringLiteral("chrome-extension://pdffhmdngciaglkoonimfcmckehcpafo/")});
    return QJsonDocument(objeto).toJson(QJsonDocument::Indented);
}

QString instalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio, const QString& programa,
                 bool reemplazar) {
    // The home folder is checked before any path is built from it, so a relative HOME never
    // reaches the file system.
    comprobarInicio(inicio);
    const QString ruta = rutaDelManifiesto(navegador, inicio);
    if (esEnlace(sistema, ruta))
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[2413518246] %1 es un enlace simbólico: Norvalia no escribe a través de él. "
                                   "Quítelo y vuelva a instalar.")
                        .arg(ruta),
                    Fallo::Texto::paraElUsuario);
    const std::optional<QString> instalado = programaInstalado(sistema, ruta);
    // A missing manifest, or one that names norvalia-navegador, is overwritten without asking; an
    // unreadable one has an empty path and needs "reemplazar".
    if (instalado && !esNuestro(*instalado) && !reemplazar)
        throw Fallo(Fallo::Tipo::yaExiste,
                    QStringLiteral("[8142067391] %1 ya usa otro programa para KeePassXC-Browser (%2). "
                                   "Use --reemplazar para que use Norvalia en su lugar.")
                        .arg(nombreVisible(navegador), instalado->isEmpty() ? ruta : *instalado),
                    Fallo::Texto::paraElUsuario);
    try {
        archivo::crearCarpetasPadre(sistema, ruta);
        archivo::escribirAtomico(sistema, ruta, manifiesto(navegador, programa), archivo::Modo::reemplazar);
    } catch (const Fallo& fallo) {
        // The failure keeps its type, and its text gains the manifest's path in front.
        throw Fallo(fallo.tipo(), QStringLiteral("[8142067392] No se pudo escribir %1: %2").arg(ruta, fallo.texto()),
                    Fallo::Texto::paraElUsuario);
    }
    return QStringLiteral("%1 usará Norvalia con KeePassXC-Browser (%2).").arg(nombreVisible(navegador), ruta);
}

QString instalarJuntoA(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio, const QString& carpeta) {
    // "carpeta" is expected without a trailing slash: "/opt/norvalia" gives
    // "/opt/norvalia/norvalia-navegador".
    const QString programa = carpeta + QLatin1Char('/') + nombreDelPrograma;
    if (!archivo::existe(sistema, programa))
        throw Fallo(Fallo::Tipo::noExiste,
                    QStringLiteral("[8142067395] No se encontró %1 junto a Norvalia.").arg(nombreDelPrograma),
                    Fallo::Texto::paraElUsuario);
    // false: installing beside the application never takes over another program's manifest.
    return instalar(sistema, navegador, inicio, programa, false);
}

QString desinstalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio) {
    comprobarInicio(inicio);
    const QString ruta = rutaDelManifiesto(navegador, inicio);
    if (esEnlace(sistema, ruta))
        throw Fallo(
            Fallo::Tipo::sistemaDeArchivos,
            QStringLiteral("[6097204184] %1 es un enlace simbólico: Norvalia no lo sigue ni lo quita.").arg(ruta),
            Fallo::Texto::paraElUsuario);
    const std::optional<QString> instalado = programaInstalado(sistema, ruta);
    // Uninstalling when nothing is installed is a success with a message, so running it twice does
    // no harm.
    if (!instalado)
        return QStringLiteral("%1 no tenía Norvalia instalada.").arg(nombreVisible(navegador));
    // An unreadable manifest has an empty path, so it too counts as another program's and stays.
    if (!esNuestro(*instalado))
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[8142067393] El manifiesto %1 es de otro programa: no se quitó.").arg(ruta),
                    Fallo::Texto::paraElUsuario);
    // borrar returns an errno value, 0 on success.
    if (const int error = sistema.borrar(ruta))
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[8142067394] No se pudo quitar %1: %2")
                        .arg(ruta, QString::fromLocal8Bit(std::strerror(error))),
                    Fallo::Texto::paraElUsuario);
    return QStringLiteral("%1 ya no usará Norvalia (%2 quitado).").arg(nombreVisible(navegador), ruta);
}

} // namespace instalacion
