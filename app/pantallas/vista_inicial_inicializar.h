// Unlock screen: the user types the master password and the main database is decrypted. UI thread. The
// slow key derivation of a reinforced vault runs on a worker: meanwhile the screen keeps painting and
// "Descifrar" reads "Descifrando…" and takes no press.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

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
    void _terminar(const std::optional<QString>& mensaje);
    void _establecerMensaje(const QString& mensaje);

    EstadoGeneral& _estado;
    CampoDeTexto* _clave;
    QString _mensajeDeError;
    LineaDeError* _lineaDeError;
    BotonRelleno* _descifrarBoton;
    bool _enfocado = false;
};
