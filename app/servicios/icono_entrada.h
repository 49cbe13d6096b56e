// An entry's site icon: the display that its list row shows, and the lookup behind it. The lookup
// reduces the URL to its origin, looks in the disk cache and fetches "/favicon.ico" when the cached
// copy is missing or older than 30 days. Displays belong to the thread that makes them (the UI
// thread), which must run an event loop: new displays are gathered there and, once control is back
// in the loop, their URLs are normalised and the whole batch goes to one pool worker. Everything
// else runs on pool workers and the network thread, on plain values; results come back to the
// display's thread as queued calls that skip displays already destroyed. The service ends once, with
// icono_entrada::detenerBusquedas, before the application object goes.
#pragma once

#include "servicios/ajustes_de_iconos.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class IconoEntrada;

// Returns a new pending display for "url" as typed and queues its lookup in "rutaDeDirectorioDeIconos";
// the lookup starts when the calling thread's event loop next runs. Lookups of one origin that overlap
// share one fetch. The caller owns the display: a display destroyed before its result arrives is
// simply forgotten. After icono_entrada::detenerBusquedas the display stays pending. UI thread.
std::shared_ptr<IconoEntrada> obtenerIconoDesdeURL(const QString& rutaDeDirectorioDeIconos, const QString& url,
                                                   const AjustesDeIconos& ajustes = {});

// What a list row shows for an entry's icon. Lives on the UI thread.
class IconoEntrada : public QObject {
    Q_OBJECT

    // Lets std::make_shared reach the constructor from inside this class and its friends only.
    struct Paso {
        explicit Paso() = default;
    };

public:
    enum class Estado {
        pendiente, // the lookup runs: an empty place the size of an icon
        imagen,    // the cached image file rutaDeImagen(), 18 pixels wide
        llave,     // no icon: the key icon, 20 pixels, blue-grey
    };

    // A display that shows the key icon from the start.
    static std::shared_ptr<IconoEntrada> llave();

    // Only llave() and obtenerIconoDesdeURL can make a display.
    IconoEntrada(Estado estado, Paso) : _estado(estado) {}

    Estado estado() const { return _estado; }
    // Empty unless estado() is imagen.
    const QString& rutaDeImagen() const { return _rutaDeImagen; }

Q_SIGNALS:
    // Emitted once, on the UI thread, when the display leaves pendiente.
    void cambiado();

private:
    friend std::shared_ptr<IconoEntrada> obtenerIconoDesdeURL(const QString&, const QString&, const AjustesDeIconos&);
    // The lookups of the displays made on one thread (defined with the service).
    class Hilo;

    // Leaves pendiente for the image file "ruta", or the key icon when there is none. Once only.
    void _terminar(const std::optional<QString>& ruta);

    Estado _estado;
    QString _rutaDeImagen;
};

namespace icono_entrada {

// Ends the service for good, while the application object still exists: a lookup not started yet never
// starts, the fetches in flight or waiting are cancelled, and it returns once the network thread has
// ended and the global thread pool, whose workers run the lookups, is idle. A cancelled lookup gives no
// icon (its displays show the key if the event loop runs again); a display whose lookup had not started
// stays pending. The app calls it when its event loop quits and the tests' main after the last test;
// failing that, it runs as the application object is destroyed. UI thread; later calls do nothing.
void detenerBusquedas();

// "url" without the user information of its authority ("usuario:clave@"), found on the text as typed
// (after "esquema://", or from the start): a lookup never copies a password. The same text, shared,
// when there is none.
QString _sinInformacionDeUsuario(const QString& url);

// The URL lower-cased and trimmed, with "https://" in front unless it starts with "https://" or
// "http://", parsed strictly. Nothing, with a "No se pudo asegurar la URL" line, when it does not parse.
std::optional<QUrl> _asegurarURI(const QString& url);

// The RFC 6454 serialisation: scheme, "://", host and, when not the scheme's default, ":" and the
// port. Nothing for an address without a host.
std::optional<QString> origenDe(const QUrl& direccion);

} // namespace icono_entrada
