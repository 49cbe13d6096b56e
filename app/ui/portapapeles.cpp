/*
 * Copies secrets to the clipboard and later takes them off again, through one Vigilante object
 * that lives as a child of the application. copiarSecreto() stores only a SHA-256 digest of the
 * text and a deadline taken from the monotonic clock, and starts a single-shot timer. Each timeout
 * runs revisar(), which waits again in steps of at most a minute until the deadline and then calls
 * retirarSecreto(). That clears the clipboard only if it still carries the hint and text matching
 * the digest. seguir() and ajustar() change how long later copies stay.
 */
#include "ui/portapapeles.h"

#include "ui/portapapeles_plataforma.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace portapapeles {
namespace {

// KDE's password-manager hint (Klipper and others) and macOS's concealed type.
constexpr QLatin1String tipoSecretoKde("x-kde-passwordManagerHint");
// Set together with the KDE hint on each copy; the macOS converter maps this MIME type to the UTI
// that pasteboard tools look for.
constexpr QLatin1String tipoOcultoMac("application/x-nspasteboard-concealed-type");
// The same value is written under both hint types, and tieneNuestroSecreto checks it under the KDE
// type.
constexpr QByteArrayView valorSecreto("secret");

// What is kept to recognise the secret on the clipboard: a digest, so that this module holds no copy of it.
QByteArray huellaDe(const QString& texto) {
    // The digest is taken over the raw UTF-16 code units, two bytes each: "ab" hashes 4 bytes.
    // Equal texts give equal digests without any copy of the text being kept.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(texto.utf16()), texto.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
}

// The state of the secret copied last. One per application, its child, so it ends with it.
class Vigilante : public QObject {
public:
    static Vigilante& unico() {
        // The QPointer becomes null once the application deletes its child, so a later call builds
        // a new watcher for whatever application exists then.
        static QPointer<Vigilante> vigilante;
        if (!vigilante)
            vigilante = new Vigilante;
        return *vigilante;
    }

    QTimer temporizador;
    // Every other function treats an empty digest as "nothing pending".
    QByteArray huella; // empty when nothing is pending
    // Milliseconds on reloj at which the pending secret is due to be taken off.
    qint64 vence = 0;
    std::chrono::milliseconds permanencia = permanenciaPredeterminada;
    RelojMonotono reloj = relojMonotono;
    // With the preferences followed; it ends with them.
    QMetaObject::Connection seguimiento;

private:
    Vigilante() : QObject(qApp) {
        temporizador.setSingleShot(true);
        connect(&temporizador, &QTimer::timeout, this, &revisar);
        // Takes the secret off before the application quits, whatever time is left on it.
        connect(qApp, &QCoreApplication::aboutToQuit, this, &retirarSecreto);
        // Runs once for each watcher, right after the application exists, as the platform
        // registration requires.
        registrarTiposDeLaPlataforma();
    }
};

} // namespace

void seguir(const Preferencias& preferencias) {
    Vigilante& vigilante = Vigilante::unico();
    // Drops the connection to the preferences followed before; on the first call the connection is
    // empty and nothing happens.
    QObject::disconnect(vigilante.seguimiento);
    const auto leer = [&vigilante, &preferencias] {
        vigilante.permanencia = preferencias.valores().permanenciaEnElPortapapeles;
    };
    leer();
    // The lambda reads through a reference to "preferencias", and the connection goes away with
    // either the preferences or the watcher.
    vigilante.seguimiento = QObject::connect(&preferencias, &Preferencias::cambiadas, &vigilante, leer);
}

void copiarSecreto(const QString& texto) {
    Vigilante& vigilante = Vigilante::unico();
    auto* datos = new QMimeData;
    datos->setText(texto);
    datos->setData(tipoSecretoKde, valorSecreto.toByteArray());
    datos->setData(tipoOcultoMac, valorSecreto.toByteArray());
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(datos);
    vigilante.huella = huellaDe(texto);
    // Deadline = now + permanencia: at clock 1000 ms with 30 s it is 31 000. A new copy replaces
    // the digest and deadline of the last one.
    vigilante.vence = vigilante.reloj() + vigilante.permanencia.count();
    // A wait longer than a minute is taken in steps: 5 minutes gives a first wait of 60 000 ms,
    // and revisar re-arms until the deadline.
    vigilante.temporizador.start(pasoDeEspera(vigilante.permanencia.count()));
}

bool tieneNuestroSecreto() {
    const Vigilante& vigilante = Vigilante::unico();
    if (vigilante.huella.isEmpty())
        return false;
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    // The hint, the text and the digest must all match, so the same text copied by another program
    // without the hint does not count.
    return datos && datos->data(tipoSecretoKde) == valorSecreto && datos->hasText() &&
           huellaDe(datos->text()) == vigilante.huella;
}

void retirarSecreto() {
    Vigilante& vigilante = Vigilante::unico();
    if (tieneNuestroSecreto())
        QGuiApplication::clipboard()->clear();
    // Cleared even when the clipboard no longer held the secret, so nothing stays pending
    // afterwards.
    vigilante.huella.clear();
    vigilante.temporizador.stop();
}

void revisar() {
    Vigilante& vigilante = Vigilante::unico();
    if (vigilante.huella.isEmpty())
        return;
    // Measured again on the clock rather than trusted to the timer, so time spent asleep counts.
    const qint64 faltan = vigilante.vence - vigilante.reloj();
    if (faltan > 0) {
        vigilante.temporizador.start(pasoDeEspera(faltan));
        return;
    }
    retirarSecreto();
}

bool pendiente() {
    return !Vigilante::unico().huella.isEmpty();
}

void ajustar(std::chrono::milliseconds permanencia, RelojMonotono reloj) {
    Vigilante& vigilante = Vigilante::unico();
    vigilante.permanencia = permanencia;
    // The deadline and timer of a secret already pending are left as they are.
    vigilante.reloj = std::move(reloj);
}

} // namespace portapapeles
