// First-use screen: the user sets the master password twice and the main database is created, in the
// reinforced format unless "Cambiar" chose the compatible one. A password weaker than 50 bits is used only
// after a sheet asks about it. UI thread.
#pragma once

#include "basededatos.h"

#include <QString>
#include <QWidget>

#include <optional>

class BotonRelleno;
class CampoDeTexto;
class EstadoGeneral;
class LineaDeError;
class QAction;
class QLabel;
class QMenu;
class QToolButton;

class PaginaInicialPrimerUso : public QWidget {
    Q_OBJECT

public:
    PaginaInicialPrimerUso(EstadoGeneral& estado, QWidget* parent = nullptr);

    const QString& mensajeDeError() const { return _mensajeDeError; }

    // The mismatch message while both fields are filled and differ.
    std::optional<QString> prevalidarClaves() const;
    // The first failing check's message.
    std::optional<QString> validarClaves() const;

    // The format the vault will be created in: reinforced until the user picks the other one.
    FormatoDeArchivo formato() const { return _formato; }

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void _crearBaseDeDatos(EstadoGeneral& estado);
    // Creates the vault under the first field's text in the chosen format; a failure goes to the error line.
    void _crear(EstadoGeneral& estado);
    void _elegirFormato(FormatoDeArchivo formato);
    void _establecerMensaje(const QString& mensaje);

    EstadoGeneral& _estado;
    CampoDeTexto* _clave;
    CampoDeTexto* _repeticion;
    QString _mensajeDeError;
    LineaDeError* _lineaDeError;
    BotonRelleno* _continuar;
    FormatoDeArchivo _formato = FormatoDeArchivo::reforzado;
    QLabel* _lineaDeFormato;
    QToolButton* _cambiarFormato;
    QMenu* _menuDeFormato;
    QAction* _reforzado;
    QAction* _compatible;
    bool _enfocado = false;
};
