// macOS: Qt puts a MIME type it has no converter for on the pasteboard under a name of its own
// ("com.trolltech.anymime." and the type with "/" as "--"), so the concealed-type hint would not reach the
// clipboard tools, which look for the UTI org.nspasteboard.ConcealedType. This converter adds that UTI.
#include "ui/portapapeles_plataforma.h"

#include <QUtiMimeConverter>

namespace portapapeles {
namespace {

constexpr QLatin1String tipoOculto("application/x-nspasteboard-concealed-type");
constexpr QLatin1String utiOculto("org.nspasteboard.ConcealedType");

class ConversorDeTipoOculto : public QUtiMimeConverter {
public:
    QString utiForMime(const QString& mime) const override { return mime == tipoOculto ? utiOculto : QString(); }

    QString mimeForUti(const QString& uti) const override { return uti == utiOculto ? tipoOculto : QString(); }

    QList<QByteArray> convertFromMime(const QString&, const QVariant& datos, const QString&) const override {
        return {datos.toByteArray()};
    }

    QVariant convertToMime(const QString&, const QList<QByteArray>& datos, const QString&) const override {
        return datos.value(0);
    }
};

} // namespace

void registrarTiposDeLaPlataforma() {
    // Qt owns a converter made on the heap and deletes it when the application ends.
    new ConversorDeTipoOculto;
}

} // namespace portapapeles
