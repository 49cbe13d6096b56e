// The home screen's list of elements, with its context menu. UI thread.
#pragma once

#include "opcionmenucontextual.h"

#include <QPointF>
#include <QSize>
#include <QWidget>

#include <functional>

class EstadoGeneral;
class ModeloDeElementos;
class QListView;
class QTimer;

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

class PaginaInicialConElementos : public QWidget {
    Q_OBJECT

public:
    using EditarEntrada = std::function<void(int indice)>;

    PaginaInicialConElementos(EstadoGeneral& estado, EditarEntrada editarEntrada, QWidget* parent = nullptr);

    // Reads the elements again, after a notification of the state.
    void construir();

    QPointF ultimaPosicion() const { return _posicion; }
    QListView* lista() const { return _lista; }

    // Opens the context menu of the element at "indice" at the last recorded pointer position; the
    // choice is carried out when the menu closes.
    void mostrarMenuDeEntrada(int indice);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void registrarPosicionDeCursorS(const QPointF& posicionEnVentana);
    void registrarPosicionDeCursorL(const QPointF& posicionEnVentana);
    void _actuar(int indice, OpcionDeMenuContextualValor valor);

    EstadoGeneral* _estado;
    EditarEntrada _editarEntrada;
    QPointF _posicion;
    QListView* _lista;
    ModeloDeElementos* _modelo;
    QTimer* _pulsacionLarga;
    int _filaPulsada = -1;
    QPoint _inicioPulsacion;
};
