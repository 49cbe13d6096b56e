// The home screen's list of elements, with its context menu, its search field and its keyboard
// use. UI thread.
#pragma once

#include "opcionmenucontextual.h"
#include "pantallas/detalle_de_entrada.h"

#include <QKeySequence>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class CampoDeTexto;
class ColumnaDeGrupos;
class EstadoGeneral;
class FiltroDeElementos;
class ListaDeElementos;
class ModeloDeElementos;
class QKeyEvent;
class QResizeEvent;
class QListView;
class QTimer;
class QUrl;

// A menu anchor given as distances from the four edges of the layer that holds pop-up menus.
struct Anclaje {
    qreal izquierda;
    qreal arriba;
    qreal derecha;
    qreal abajo;
    bool operator==(const Anclaje&) const = default;
};

// The 10 × 10 square whose top-left corner is the pointer position, in a layer of size "capa".
Anclaje anclajeDesde(QPointF posicion, QSizeF capa);

// Where a menu of size "menu" opens for "anclaje": at the anchor's top-left corner, moved back inside
// the layer (with an 8-pixel margin) where it would overflow.
QPoint posicionDeMenu(const Anclaje& anclaje, QSize capa, QSize menu);

// The list's key for a context-menu option, shown beside its item; empty for an option without one.
QKeySequence atajoDe(OpcionDeMenuContextualValor valor);

class PaginaInicialConElementos : public QWidget {
    Q_OBJECT

public:
    // What the list asks of the home screen for the element at "indice" (its place in the elements).
    using EditarEntrada = std::function<void(int indice)>;
    using EliminarEntrada = std::function<void(int indice)>;
    // Hands an address to the system's browser; false when it could not.
    using Navegador = std::function<bool(const QUrl&)>;
    // Milliseconds since 1970-01-01 UTC, for the two-factor codes.
    using Reloj = std::function<qint64()>;

    // From this window width on, the current entry's view shows beside the list; below it, Space opens
    // that view in a bottom sheet.
    static constexpr int anchoParaElDetalle = 1000;
    static constexpr int anchoDelDetalle = 360;

    PaginaInicialConElementos(EstadoGeneral& estado, EditarEntrada editarEntrada, EliminarEntrada eliminarEntrada,
                              QWidget* parent = nullptr);

    // After a notification of the state. The list follows the document row by row by itself; a search
    // in progress stays, and filters the rows that come or change.
    void actualizar();

    QPointF ultimaPosicion() const { return _posicion; }
    // The list's rows are the filter's: map a row with filtro() to its place in the elements.
    QListView* lista() const;
    FiltroDeElementos* filtro() const { return _filtro; }
    CampoDeTexto* busqueda() const { return _busqueda; }
    // The groups that filter the list (Ctrl+1 goes to them, Ctrl+2 back to the list), and "Papelera".
    ColumnaDeGrupos* grupos() const { return _grupos; }

    // Makes the element at "indice" the current row and scrolls it into view; a search that hides it is
    // cleared first (see quitarBusqueda), then a group that hides it gives way to "Todas".
    void mostrarElemento(int indice);

    // The system's browser unless replaced.
    void establecerNavegador(Navegador navegador) { _navegador = std::move(navegador); }

    // The system clock unless replaced, for the codes copied and shown.
    void establecerReloj(Reloj reloj);

    // The current entry's view beside the list (hidden below anchoParaElDetalle), and the one in the
    // bottom sheet that Space opened, while it is open.
    DetalleDeEntrada* detalle() const { return _detalle; }
    DetalleDeEntrada* detalleEnHoja() const { return _detalleEnHoja; }

    // Opens the context menu of the element at "indice" (its place in the elements) at the last
    // recorded pointer position; the choice is carried out when the menu closes.
    void mostrarMenuDeEntrada(int indice);

    // Shows the search field holding "texto" and gives it the focus. Already shown: only the focus,
    // with the text selected when "texto" is empty.
    void abrirBusqueda(const QString& texto = {});
    // Empties and hides the search field; the whole list is back, scrolled and with the current row
    // as before the search, and has the keyboard focus.
    void cerrarBusqueda();
    // Empties and hides the search field, keeping the current element current and in view; the whole
    // list is back. The focus moves from the search field to the list. Nothing without a search.
    void quitarBusqueda();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void registrarPosicionDeCursorS(const QPointF& posicionEnVentana);
    void registrarPosicionDeCursorL(const QPointF& posicionEnVentana);
    void _mostrarMenuEn(int indice, QPointF posicionEnVentana);
    void _actuar(int indice, OpcionDeMenuContextualValor valor);
    // Copies the field of the entry at "indice" and shows the message; nothing for a group or an
    // empty field.
    void _copiar(int indice, OpcionDeMenuContextualValor valor);
    // Opens the URL of the entry at "indice" in the browser (http and https only), or says why not;
    // nothing for a group or a blank URL.
    void _abrirDireccion(int indice);
    // Copies the two-factor code of the entry at "indice" (the next one when the current one is about to
    // change, see totp::codigoParaCopiar) and says how long it lasts; nothing for an entry without a code.
    void _copiarCodigo(int indice);
    // Where message bars show: in the detail's sheet while it is open, else on the home screen.
    QWidget* _anfitrionDeMensajes() const;
    // The entry views follow the current row and the document; the sheet closes when its entry goes.
    void _actualizarDetalle();
    void _abrirDetalleEnHoja(int indice);
    DetalleDeEntrada::Acciones _accionesDelDetalle();
    // The place in the elements of the list's row "fila", or -1.
    int _elemento(int fila) const;
    // A key pressed in the list; true when it was used here.
    bool _teclaEnLista(const QKeyEvent& tecla);
    void _filtrar(const QString& texto);
    // Empties and hides the search field, and lays the list out again.
    void _ocultarBusqueda();
    // Makes the search's first result current and gives the list the focus.
    void _irAlPrimerResultado();
    void _mostrarSinCoincidencias();

    EstadoGeneral* _estado;
    EditarEntrada _editarEntrada;
    EliminarEntrada _eliminarEntrada;
    Navegador _navegador;
    Reloj _reloj;
    QPointF _posicion;
    ListaDeElementos* _lista;
    ModeloDeElementos* _modelo;
    FiltroDeElementos* _filtro;
    QWidget* _barraDeBusqueda;
    CampoDeTexto* _busqueda;
    QWidget* _sinCoincidencias;
    ColumnaDeGrupos* _grupos;
    QWidget* _grupoVacio;
    DetalleDeEntrada* _detalle;
    QPointer<DetalleDeEntrada> _detalleEnHoja;
    // The list's scroll and current element when the search was opened.
    int _desplazamientoPrevio = 0;
    int _filaPrevia = -1;
    QTimer* _pulsacionLarga;
    int _filaPulsada = -1;
    QPoint _inicioPulsacion;
};
