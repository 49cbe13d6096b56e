// First-use screen: the user sets the master password twice and the main database is created.
// UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class BotonRelleno;
class CampoDeTexto;
class EstadoGeneral;
class LineaDeError;

class PaginaInicialPrimerUso : public QWidget {
    Q_OBJECT

public:
    PaginaInicialPrimerUso(EstadoGeneral& estado, QWidget* parent = nullptr);

    const QString& mensajeDeError() const { return _mensajeDeError; }

    // The mismatch message while both fields are filled and differ.
    std::optional<QString> prevalidarClaves() const;
    // The first failing check's message.
    std::optional<QString> validarClaves() const;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void _crearBaseDeDatos(EstadoGeneral& estado);
    void _establecerMensaje(const QString& mensaje);

    EstadoGeneral& _estado;
    CampoDeTexto* _clave;
    CampoDeTexto* _repeticion;
    QString _mensajeDeError;
    LineaDeError* _lineaDeError;
    BotonRelleno* _continuar;
    bool _enfocado = false;
};
