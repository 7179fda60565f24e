#pragma once

#include <QString>
#include <QWidget>

class QMovie;

// The animated loading image, centred and fitted into a square of `size` logical pixels at the given
// opacity. It does not take mouse input, so it can lie over a screen as a busy overlay.
class PosLoadingGif final : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto assetPath = "assets/classic/pos_loading_paga.gif";

    explicit PosLoadingGif(double size, double opacity, QWidget *parent = nullptr);

    double size() const { return _size; }
    double opacity() const { return _opacity; }
    QSize sizeHint() const override;
    // The animation while the image is shown; none while it is hidden.
    QMovie *movie() const { return _movie; }
    // The words under the ring saying what it waits for (also its accessible name); none by default.
    void setCaption(const QString &caption);
    const QString &caption() const { return _caption; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _size;
    double _opacity;
    QMovie *_movie = nullptr;
    QString _caption;
};
