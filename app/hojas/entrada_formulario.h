// The entry form: the user adds a new entry or edits an existing one, inside the home screen's bottom
// sheet. It checks what was typed, writes it into the entry and stores it through EstadoGeneral. Besides
// the fields of an entry's secret, its field "Grupo" edits the entry's group, offering the vault's
// groups (rutas_de_grupo) as it is typed. UI thread.
#pragma once

#include "servicios/generador_de_claves.h"
#include "ui/contenido_de_hoja.h"

#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class BarraDeMensajes;
class QAbstractButton;
class CampoDeTexto;
class QCompleter;
class Entrada;
class EstadoGeneral;

class EntradaFormulario : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Edits "entrada", the document's own record, or a new entry when it is null. Nothing is written
    // into the entry before "Guardar" has passed every check. A successful save and "Cancelar" close
    // the sheet that holds the form; outside a sheet the form stays where it is.
    // Once a save has begun, "Guardar" does nothing more: after a success for good, after a failure until
    // its message bar is in place (or gone).
    EntradaFormulario(EstadoGeneral& estado, std::shared_ptr<Entrada> entrada, QWidget* parent = nullptr);
    ~EntradaFormulario() override;

    // Each check reads the fields' current texts and returns its message, or nothing when they pass.
    std::optional<QString> validarTitulo() const;
    std::optional<QString> validarClaves() const;
    std::optional<QString> validarCorreoElectronico() const;

    // The entry being edited: the one given, or the new one made for this form.
    const std::shared_ptr<Entrada>& entrada() const { return _entrada; }

    // True when some field's text differs from the text it started with.
    bool hayCambiosSinGuardar() const { return _hayCambios(); }

    // For a new entry: the field "Grupo" starts with "grupo", as if the form had opened with it (no unsaved
    // change).
    void empezarEnGrupo(const QString& grupo);

signals:
    // "Eliminar", shown for an existing entry only, was pressed: the screen that opened the form removes it.
    void eliminacionPedida();

public:
    // The random source behind "Generar contraseña": OpenSSL's unless replaced, as a test does with a failing one.
    void establecerFuenteDeBytes(FuenteDeBytes fuente) { _fuenteDeBytes = std::move(fuente); }

protected:
    // Enter on a group offered in the field's list takes that group, and saves nothing; Down opens the
    // list.
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    // The sheet asks before Escape dismisses it. With unsaved changes the first Escape only shows a warning
    // bar and ignores the event; a second one while that bar is shown accepts it.
    void closeEvent(QCloseEvent* evento) override;

private:
    // Runs every field's check and shows its message under the field; true when all pass.
    bool _validarFormulario();
    // Writes each field's text, as typed, into the entry; the confirmation writes nothing.
    void _guardarFormulario();
    void _guardar();
    // Fills both password fields with a new password made with the session's generator options, and shows it;
    // a failure shows a message bar instead.
    void _generarClave();
    // Pops up the generator's options under their button.
    void _abrirOpcionesDelGenerador();
    void _cerrar();
    // The eight fields, from top to bottom.
    std::array<CampoDeTexto*, 8> _campos() const;
    // True when some field's text differs from the text it started with.
    bool _hayCambios() const;
    // A red message bar in the hosting sheet's message area, or on the form's window outside a sheet.
    BarraDeMensajes* _mostrarAlerta(const QString& texto);

    EstadoGeneral& _estado;
    std::shared_ptr<Entrada> _entrada;
    QString _encabezado;
    CampoDeTexto* _titulo;
    CampoDeTexto* _nombreDeUsuario;
    CampoDeTexto* _clave;
    CampoDeTexto* _confirmacion;
    CampoDeTexto* _correoElectronico;
    CampoDeTexto* _url;
    CampoDeTexto* _grupo;
    QCompleter* _grupos;
    CampoDeTexto* _notas;
    QAbstractButton* _botonDeOpciones;
    std::array<QString, 8> _textosIniciales; // in the order of _campos()
    FuenteDeBytes _fuenteDeBytes = bytesAleatorios;
    bool _guardando = false;
    QPointer<BarraDeMensajes> _avisoDeDescarte;
};
