// A one-line label that cuts its text with "…" in the middle when it is wider than its space, and then
// shows the whole text in its tooltip. Made for paths, whose start and end say the most. UI thread.
#pragma once

#include <QLabel>

class EtiquetaElidida : public QLabel {
    Q_OBJECT

public:
    explicit EtiquetaElidida(QString texto, QWidget* parent = nullptr);

    // The whole text, as given.
    const QString& textoCompleto() const { return _texto; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void _cortar();

    QString _texto;
};
