// Outlined text field with a floating label, an optional leading icon, optional trailing icon buttons and a
// validation message. UI thread.
#pragma once

#include "ui/iconos.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVariantAnimation;

// The label rests inside the box while the field is empty and unfocused, and floats onto the top border
// otherwise. The icon, when there is one, sits before the box; icon buttons sit at the end of the box, and the
// text stops before them. The message line under the box takes no room while it is empty. Text colours, the mask
// character and the message font come from the application style sheet (tema::aplicar); the outline and the label are
// drawn from tema::esquema().
class CampoDeTexto : public QWidget {
    Q_OBJECT

public:
    struct Opciones {
        QString etiqueta;
        std::optional<iconos::Icono> icono;
        // Keeps the icon's room before the box when there is no icon, so the box lines up with the others.
        bool ranuraDeIconoVacia = false;
        // Every character shown as "•", with a show/hide button at the end of the box; single-line fields only.
        // Its selection never reaches the primary selection (see LineaSecreta).
        bool enmascarado = false;
        Qt::InputMethodHints pistas = Qt::ImhNone;
        // 1: single line. More: the field grows with its text up to this many lines, then scrolls.
        int lineasMaximas = 1;
        // The label's font while it rests in the box; it floats at three quarters of that size.
        std::optional<QFont> fuenteDeEtiqueta;
    };

    explicit CampoDeTexto(const Opciones& opciones, QWidget* parent = nullptr);

    // A masked field with a lock icon, for the master password, named "nombre" (its objectName).
    static CampoDeTexto* deClaveMaestra(const QString& etiqueta, const char* nombre, QWidget* parent);

    // The text whole: a single-line field takes any length. A multi-line field returns the text it was given
    // exactly, line breaks such as "\r\n" included, until the user changes it; after that, every line ends in "\n".
    QString texto() const;
    void establecerTexto(const QString& texto);

    // The validation message under the box; "" removes it.
    QString mensaje() const;
    void establecerMensaje(const QString& mensaje);

    // The inner QLineEdit, or QPlainTextEdit for a multi-line field. It is also the focus proxy.
    QWidget* editor() const;

    // Whether the text can be read. A masked field starts hidden, and its show/hide button or mostrarTexto
    // switch it; the other fields always show their text, and mostrarTexto does nothing to them. Shown text
    // keeps the input-method hints of a secret (no prediction, learning or capitals).
    bool textoVisible() const;
    void mostrarTexto(bool visible);

    // Adds an icon button at the end of the box, before the show/hide button, with "descripcion" as its
    // tooltip and accessible name. Tab never stops on it, and a press leaves the focus, the cursor and the
    // selection where they are. The field owns the button.
    QAbstractButton* agregarBoton(iconos::Icono icono, const QString& descripcion);

signals:
    // On every change of the text, typed or set.
    void textoCambiado(const QString& texto);
    // Enter or Return in a single-line field.
    void enviado();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void crearLineaDeTexto(const Opciones& opciones);
    void crearAreaDeTexto();
    QToolButton* crearBoton(iconos::Icono icono, const QString& descripcion);
    void ajustarAltoDelArea();
    // After every change of a multi-line field's text, typed or set.
    void alCambiarElArea();
    void actualizarEstado();
    void colocarEtiqueta();
    QColor colorDeContorno() const;
    QColor colorDeEtiqueta() const;

    QLineEdit* _lineaDeTexto = nullptr;
    QPlainTextEdit* _areaDeTexto = nullptr;
    QWidget* _editor = nullptr;
    QWidget* _caja = nullptr;
    QHBoxLayout* _dentroDeCaja = nullptr;
    QToolButton* _mostrarOcultar = nullptr;
    int _botones = 0; // icon buttons at the end of the box
    QLabel* _etiqueta = nullptr;
    QLabel* _mensaje = nullptr;
    QVariantAnimation* _animacion = nullptr;
    std::optional<iconos::Icono> _icono;
    int _anchoDeRanura = 0;
    int _lineasMaximas = 1;
    QFont _fuenteEnReposo;
    // The text given to a multi-line field when the area shows it with other line breaks; cleared on any change.
    std::optional<QString> _textoIntacto;
    qreal _progreso = 0; // 0: the label rests in the box; 1: it floats on the border
    bool _flota = false;
};
