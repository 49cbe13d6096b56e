// An entry's site icon: the display that its list row shows, and the lookup behind it. The lookup
// reduces the URL to its origin, looks in the disk cache and fetches "/favicon.ico" when the cached
// copy is missing or older than 30 days. The display and obtenerIconoDesdeURL belong to the UI
// thread, which only normalises the URL; the rest runs on pool workers and the network thread, on
// plain values, and comes back through a future.
#pragma once

#include "servicios/ajustes_de_iconos.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// What a list row shows for an entry's icon. Lives on the UI thread.
class IconoEntrada : public QObject {
    Q_OBJECT

public:
    enum class Estado {
        pendiente, // the lookup runs: an empty place the size of an icon
        imagen,    // the cached image file rutaDeImagen(), 18 pixels wide
        llave,     // no icon: the key icon, 20 pixels, blue-grey
    };

    // A display that shows the key icon from the start.
    static std::shared_ptr<IconoEntrada> llave();

    // A display that is pending until "resultado" finishes, then shows the image file it gives, or the
    // key icon when it gives nothing or is cancelled. Must be made on the UI thread.
    static std::shared_ptr<IconoEntrada> pendienteDe(const QFuture<std::optional<QString>>& resultado);

    Estado estado() const { return _estado; }
    // Empty unless estado() is imagen.
    const QString& rutaDeImagen() const { return _rutaDeImagen; }

Q_SIGNALS:
    // Emitted once, on the UI thread, when the display leaves pendiente.
    void cambiado();

private:
    explicit IconoEntrada(Estado estado);
    void _terminar();

    Estado _estado;
    QString _rutaDeImagen;
    QFutureWatcher<std::optional<QString>> _observador;
};

// Returns a new pending display for "url" as typed and starts its lookup in "rutaDeDirectorioDeIconos".
// Lookups of one origin that overlap share one fetch. UI thread.
std::shared_ptr<IconoEntrada> obtenerIconoDesdeURL(const QString& rutaDeDirectorioDeIconos, const QString& url,
                                                   const AjustesDeIconos& ajustes = {});

namespace icono_entrada {

// The URL lower-cased and trimmed, with "https://" in front unless it starts with "https://" or
// "http://", parsed strictly. Nothing, with a "No se pudo asegurar la URL" line, when it does not parse.
std::optional<QUrl> _asegurarURI(const QString& url);

// The RFC 6454 serialisation: scheme, "://", host and, when not the scheme's default, ":" and the
// port. Nothing for an address without a host.
std::optional<QString> origenDe(const QUrl& direccion);

} // namespace icono_entrada
