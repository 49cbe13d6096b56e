// Decoding the cached site icon files for drawing, on pool workers. Only the formats that servers
// send for a favicon are read (ICO, PNG, GIF, JPEG, BMP, WebP), each told apart by its first bytes
// and read by its own reader alone, so no other image plugin ever parses downloaded bytes. A file
// whose declared size is over 1024 × 1024 pixels is refused before anything is decoded. An image is
// scaled once to its drawn size, and only that small image is kept, for the rest of the run.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

// The drawn width of a site icon, in pixels.
inline constexpr int anchoDeIcono = 18;
// The largest width and height that a file may declare.
inline constexpr int ladoMaximoDeclarado = 1024;

// The picture in "bytes" (for an ICO, its widest one) scaled to "ancho" device pixels wide with its
// height in proportion, and cut to the middle "altoMaximo" rows when taller. Null when the bytes
// are in no accepted format, declare a larger size (any picture of an ICO included), or do not
// decode. Any thread.
QImage decodificarIcono(const QByteArray& bytes, int ancho, int altoMaximo);

// The decoded icons of the UI thread, by file and pixel ratio. Workers get the path and the sizes
// and give back the image; results arrive by queued call, and nothing is shared meanwhile.
class DecodificadorDeIconos : public QObject {
    Q_OBJECT

public:
    // The UI thread's decoder, which lives for the rest of the run.
    static DecodificadorDeIconos& unico();

    // The image of the file "ruta" for drawing at "escala" device pixels per pixel: nothing until it
    // has been decoded; a null image when the file was refused, is no image or cannot be read.
    const QImage* imagen(const QString& ruta, qreal escala) const;

    // Starts decoding "ruta" for "escala" on a worker, unless it is decoded or under way.
    void pedir(const QString& ruta, qreal escala);

Q_SIGNALS:
    // The image of "ruta" at "escala" is ready. UI thread; always from the event loop, never inside pedir().
    void decodificada(const QString& ruta, qreal escala);

private:
    using Clave = std::pair<QString, qreal>;

    DecodificadorDeIconos() = default;

    // Nothing while the worker runs.
    QHash<Clave, std::optional<QImage>> _imagenes;
};
