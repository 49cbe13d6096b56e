// The advice under a new master password's field: how long the password takes to guess, by zxcvbn
// (see salud::estimacion), and below 50 bits "Use varias palabras al azar o 20 caracteres aleatorios."
// in the secondary style. Advice only: it checks nothing and blocks nothing. Hidden, taking no room,
// while the field is empty. UI thread.
#pragma once

#include <QWidget>

class QLabel;

class LineaDeFuerza : public QWidget {
    Q_OBJECT

public:
    explicit LineaDeFuerza(QWidget* parent = nullptr);

    // Shows the advice for "clave", as typed so far; the copy that is scored is wiped.
    void evaluar(const QString& clave);

    static inline const QString consejo = QStringLiteral("Use varias palabras al azar o 20 caracteres aleatorios.");

private:
    QLabel* _estimacion;
    QLabel* _consejo;
};
