/*
 * Writes and removes the native-messaging manifests that point a browser's KeePassXC-Browser at
 * the host program. rutaDelManifiesto fixes where each browser looks under the home folder, and
 * manifiesto builds the JSON. Both instalar and desinstalar first read any manifest already there,
 * so that one whose path names another program is neither taken over nor deleted without
 * reemplazar. Every outcome is a Resultado holding a success flag and a message for the user.
 */
#include "navegador_instalacion.h"

#include "archivo.h"
#include "fallo.h"
#include "sistema_de_archivos.h"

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
    // Reached only for a value outside the enum.
    return {};
}

// What the manifest at "ruta" points to: nothing when there is no file, "" when it cannot be read.
std::optional<QString> programaInstalado(SistemaDeArchivos& sistema, const QString& ruta) {
    QByteArray datos;
    const int error = sistema.leer(ruta, datos);
    if (error == ENOENT)
        return std::nullopt;
    // An unreadable manifest counts as present but with an empty program. That empty path fails
    // esNuestro, so instalar will not replace the manifest without reemplazar, and desinstalar
    // will not delete it.
    if (error)
        return QString();
    // JSON that cannot be parsed, or that has no "path" key, also gives an empty string.
    return QJsonDocument::fromJson(datos).object().value(QStringLiteral("path")).toString();
}

bool esNuestro(const QString& programa) {
    // Only the file name is compared, so a manifest pointing to a program of that name in another
    // folder still counts as ours and may be overwritten or removed.
    return QFileInfo(programa).fileName() == nombreDelPrograma;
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

// inicio is the home folder. For example, firefox with inicio /home/u gives
// /home/u/.mozilla/native-messaging-hosts/, then nombreDelAnfitrion, then ".json".
QString rutaDelManifiesto(Navegador navegador, const QString& inicio) {
    QString carpeta;
    switch (navegador) {
    case Navegador::firefox:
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
    // Firefox names the allowed extensions by id, and Chromium-based browsers by origin. Each
    // manifest carries only the key its own browser reads.
    if (navegador == Navegador::firefox)
        objeto.insert(QStringLiteral("allowed_extensions"),
                      QJsonArray{QStringLiteral("keepassxc-browser@keepassxc.org")});
    else
        objeto.insert(QStringLiteral("allowed_origins"),
                      QJsonArray{QStringLiteral("chrome-extension://oboonakemofpalcgghocfoadofidjkkk/"),
                                 QStringLiteral("chrome-extension://pdffhmdngciaglkoonimfcmckehcpafo/")});
    return QJsonDocument(objeto).toJson(QJsonDocument::Indented);
}

Resultado instalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio, const QString& programa,
                   bool reemplazar) {
    const QString ruta = rutaDelManifiesto(navegador, inicio);
    const std::optional<QString> instalado = programaInstalado(sistema, ruta);
    // Installing where there is no manifest, or over our own, goes ahead; replacing another
    // program's manifest needs reemplazar. When the existing manifest could not be read, the
    // message names its path instead of an empty program.
    if (instalado && !esNuestro(*instalado) && !reemplazar)
        return {false, QStringLiteral("[8142067391] %1 ya usa otro programa para KeePassXC-Browser (%2). "
                                      "Use --reemplazar para que use Norvalia en su lugar.")
                           .arg(nombreVisible(navegador), instalado->isEmpty() ? ruta : *instalado)};
    try {
        // The browser's manifest folder may not exist yet.
        archivo::crearCarpetasPadre(sistema, ruta);
        archivo::escribirAtomico(sistema, ruta, manifiesto(navegador, programa), archivo::Modo::reemplazar);
    } catch (const Fallo& fallo) {
        return {false, QStringLiteral("[8142067392] No se pudo escribir %1: %2").arg(ruta, fallo.texto())};
    }
    return {true, QStringLiteral("%1 usará Norvalia con KeePassXC-Browser (%2).").arg(nombreVisible(navegador), ruta)};
}

Resultado instalarJuntoA(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio,
                         const QString& carpeta) {
    // The manifest will hold this absolute path, made from carpeta and nombreDelPrograma.
    const QString programa = carpeta + QLatin1Char('/') + nombreDelPrograma;
    if (!archivo::existe(sistema, programa))
        return {false, QStringLiteral("[8142067395] No se encontró %1 junto a Norvalia.").arg(nombreDelPrograma)};
    if (inicio.isEmpty())
        return {false, QStringLiteral("[8142067396] No se sabe cuál es su carpeta personal.")};
    // Called with reemplazar set to false, so it never takes over another program's manifest.
    return instalar(sistema, navegador, inicio, programa, false);
}

Resultado desinstalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio) {
    const QString ruta = rutaDelManifiesto(navegador, inicio);
    const std::optional<QString> instalado = programaInstalado(sistema, ruta);
    // Having no manifest at all counts as success, so uninstalling twice succeeds both times.
    if (!instalado)
        return {true, QStringLiteral("%1 no tenía Norvalia instalada.").arg(nombreVisible(navegador))};
    if (!esNuestro(*instalado))
        return {false, QStringLiteral("[8142067393] El manifiesto %1 es de otro programa: no se quitó.").arg(ruta)};
    if (const int error = sistema.borrar(ruta))
        return {false, QStringLiteral("[8142067394] No se pudo quitar %1: %2")
                           .arg(ruta, QString::fromLocal8Bit(std::strerror(error)))};
    return {true, QStringLiteral("%1 ya no usará Norvalia (%2 quitado).").arg(nombreVisible(navegador), ruta)};
}

} // namespace instalacion
