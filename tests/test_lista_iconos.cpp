// The home screen's list and the site icons: a row drawn while its icon is pending is drawn again
// once the icon is final, which for an image means decoded, never before; through the search filter,
// as the home screen shows it.
#include "apoyo.h"
#include "basededatos.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "servicios/icono_entrada.h"
#include "servidor_http_prueba.h"
#include "ui/decodificador_de_iconos.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray pngRojo() {
    QImage imagen(32, 32, QImage::Format_ARGB32);
    imagen.fill(Qt::red);
    QByteArray datos;
    QBuffer buffer(&datos);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return datos;
}

TEST(ListaDeIconos, LaFilaSeRepintaCuandoLaImagenEstaDecodificada) {
    const DirectorioDeTrabajo trabajo;
    ServidorHttpPrueba servidor;
    servidor.responder("/favicon.ico", ServidorHttpPrueba::Respuesta::con(200, pngRojo()));
    claveMaestra() = QStringLiteral("clave de la lista");
    BaseDeDatos base(trabajo.datos(QStringLiteral("principal.nrvbd")));
    auto entrada = std::make_shared<Entrada>(trabajo.datos(QStringLiteral("icn")));
    entrada->titulo = QStringLiteral("Sitio");
    entrada->url = servidor.origen();
    base.guardarEntrada(trabajo.datos(QStringLiteral("icn")), entrada);

    ModeloDeElementos modelo(base);
    FiltroDeElementos filtro(modelo);
    QListView vista;
    vista.setModel(&filtro);
    vista.setItemDelegate(new DelegadoDeElementos(&vista));
    // The order of what happens to row 0: "d" for its image decoded, "r" for a repaint asked.
    QString sucesos;
    QObject::connect(&DecodificadorDeIconos::unico(), &DecodificadorDeIconos::decodificada, &vista,
                     [&] { sucesos += QLatin1Char('d'); });
    QObject::connect(&filtro, &QAbstractItemModel::dataChanged, &vista, [&](const QModelIndex& desde) {
        sucesos += desde.row() == 0 ? QLatin1Char('r') : QLatin1Char('?');
    });
    vista.resize(300, 200);
    vista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));

    EXPECT_TRUE(QTest::qWaitFor([&] { return sucesos.contains(QStringLiteral("dr")); }, 20000))
        << sucesos.toStdString();
    EXPECT_EQ(modelo.icono(0)->estado(), IconoEntrada::Estado::imagen);
    EXPECT_EQ(servidor.peticiones(), 1);
}

} // namespace
