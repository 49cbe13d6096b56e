#include "ui/decodificador_de_iconos.h"

#include "ui/dibujo_icono.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent>
#include <QtEndian>

namespace {

// Larger files are not read: the cache never holds a body over 1 MiB.
constexpr qint64 archivoMaximo = 4 * 1024 * 1024;

const QByteArray firmaPng("\x89PNG\r\n\x1a\n", 8);

// The accepted format that the first bytes announce, or nothing.
const char* formatoDe(const QByteArray& bytes) {
    if (bytes.startsWith(QByteArray("\x00\x00\x01\x00", 4)))
        return "ico";
    if (bytes.startsWith(firmaPng))
        return "png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return nullptr;
}

// Whether every PNG picture inside an ICO declares a size within the limit in its header. The ICO
// reader decodes those pictures whole, whatever its directory claims; its other pictures are
// bitmaps of at most 256 pixels.
bool pngsInternosAdmisibles(const QByteArray& ico) {
    const auto leer16 = [&](qsizetype en) { return qFromLittleEndian<quint16>(ico.constData() + en); };
    const auto leer32 = [&](qsizetype en) { return qFromLittleEndian<quint32>(ico.constData() + en); };
    if (ico.size() < 6)
        return false;
    const int cantidad = leer16(4);
    for (int i = 0; i < cantidad; ++i) {
        const qsizetype entrada = 6 + 16 * qsizetype(i);
        if (entrada + 16 > ico.size())
            return false;
        const qsizetype inicio = leer32(entrada + 12);
        if (ico.mid(inicio, 8) != firmaPng)
            continue;
        // The IHDR chunk follows the signature: length, type, then width and height, big-endian.
        if (inicio + 24 > ico.size())
            return false;
        const quint32 ancho = qFromBigEndian<quint32>(ico.constData() + inicio + 16);
        const quint32 alto = qFromBigEndian<quint32>(ico.constData() + inicio + 20);
        if (ancho > ladoMaximoDeclarado || alto > ladoMaximoDeclarado)
            return false;
    }
    return true;
}

QImage decodificarArchivo(const QString& ruta, int ancho, int altoMaximo) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = archivo.read(archivoMaximo + 1);
    if (bytes.size() > archivoMaximo)
        return {};
    return decodificarIcono(bytes, ancho, altoMaximo);
}

} // namespace

QImage decodificarIcono(const QByteArray& bytes, int ancho, int altoMaximo) {
    const char* formato = formatoDe(bytes);
    if (!formato || (qstrcmp(formato, "ico") == 0 && !pngsInternosAdmisibles(bytes)))
        return {};
    QBuffer dispositivo;
    dispositivo.setData(bytes);
    dispositivo.open(QIODevice::ReadOnly);
    QImageReader lector(&dispositivo, formato);
    lector.setAutoDetectImageFormat(false);
    // An ICO holds one picture per size: take the widest. Animations show their first frame.
    if (!lector.supportsAnimation()) {
        int mejor = 0;
        int anchoMejor = -1;
        for (int i = 0; i < lector.imageCount() && lector.jumpToImage(i); ++i) {
            if (lector.size().width() > anchoMejor) {
                anchoMejor = lector.size().width();
                mejor = i;
            }
        }
        lector.jumpToImage(mejor);
    }
    const QSize declarado = lector.size();
    if (!declarado.isValid() || declarado.width() > ladoMaximoDeclarado || declarado.height() > ladoMaximoDeclarado)
        return {};
    QImage imagen = lector.read();
    if (imagen.isNull())
        return {};
    imagen = imagen.scaledToWidth(ancho, Qt::SmoothTransformation);
    if (imagen.height() > altoMaximo)
        imagen = imagen.copy(0, (imagen.height() - altoMaximo) / 2, imagen.width(), altoMaximo);
    return imagen;
}

DecodificadorDeIconos& DecodificadorDeIconos::unico() {
    static DecodificadorDeIconos decodificador;
    return decodificador;
}

const QImage* DecodificadorDeIconos::imagen(const QString& ruta, qreal escala) const {
    const auto encontrada = _imagenes.constFind(Clave{ruta, escala});
    return encontrada != _imagenes.constEnd() && encontrada->has_value() ? &**encontrada : nullptr;
}

void DecodificadorDeIconos::pedir(const QString& ruta, qreal escala) {
    const Clave clave{ruta, escala};
    if (_imagenes.contains(clave))
        return;
    _imagenes.insert(clave, std::nullopt);
    const int ancho = qRound(anchoDeIcono * escala);
    const int altoMaximo = qRound(tamanoDeCeldaDeIcono.height() * escala);
    QtConcurrent::run([ruta, ancho, altoMaximo, escala] {
        QImage imagen = decodificarArchivo(ruta, ancho, altoMaximo);
        imagen.setDevicePixelRatio(escala);
        return imagen;
    }).then(this, [this, clave](const QImage& imagen) {
        // A decode that ended before this continuation was attached runs it inside pedir(); the
        // result is still announced from the event loop, once the caller has had its turn to listen.
        QMetaObject::invokeMethod(
            this,
            [this, clave, imagen] {
                _imagenes.insert(clave, imagen);
                Q_EMIT decodificada(clave.first, clave.second);
            },
            Qt::QueuedConnection);
    });
}
