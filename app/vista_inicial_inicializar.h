// Unlock screen: the user types the master password and the main database is decrypted. UI thread.
#pragma once

#include <QString>
#include <QWidget>

class BotonRelleno;
class CampoDeTexto;
class EstadoGeneral;
class LineaDeError;

class PaginaInicialInicializar : public QWidget {
    Q_OBJECT

public:
    PaginaInicialInicializar(EstadoGeneral& estado, QWidget* parent = nullptr);

    const QString& mensajeDeError() const { return _mensajeDeError; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void _descifrar(EstadoGeneral& estado);
    void _establecerMensaje(const QString& mensaje);

    EstadoGeneral& _estado;
    CampoDeTexto* _clave;
    QString _mensajeDeError;
    LineaDeError* _lineaDeError;
    BotonRelleno* _descifrarBoton;
    bool _enfocado = false;
};
