#pragma once
// The player's control bar (dialog 102): play, pause, open, mute and full-screen buttons,
// the position slider and the position and duration texts; it keeps the recordings folder
// (the folder the client records into).

#include <QImage>
#include <QWidget>
#include <string>

class CPlayerDlg;
class CSkinButton;
class CSkinSlider;

class CPlayerControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    CPlayerControlBar(CPlayerDlg* player, QWidget* parent);

    void ReadRecordPath();
    // The client's record folder for the data folder dataDir (ending in '/'): [appinfo]
    // recordpath of its Quvelan.ini, else of Vemoloni.ini, else dataDir's "sRec"; a
    // relative folder lies in dataDir. Without a trailing separator.
    static std::string RecordPathFor(const std::string& dataDir);
    const std::string& GetRecordPath() const { return m_recordPath; }
    void OpenPath(const std::string& path);
    void ResetPosition();
    void SetPosition(std::uint32_t ms);
    void SetFullScreenTip(bool fullScreen);
    // "hh:mm:ss" of a time in ms.
    static QString TimeText(std::uint32_t ms);

    CSkinSlider* Slider() const { return m_slider; }
    CSkinButton* MuteButton() const { return m_mute; }
    // "hh:mm:ss" of the position (never past the duration) and " / hh:mm:ss" of the total.
    QString PositionText() const;
    QString DurationText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnOpen();

    CPlayerDlg* m_player;
    CSkinButton* m_play;
    CSkinButton* m_pause;
    CSkinButton* m_open;
    CSkinButton* m_mute;
    CSkinButton* m_full;
    CSkinSlider* m_slider;
    CSkinSlider* m_volume;
    QImage m_band;
    QRect m_durationRect, m_positionRect;
    std::string m_recordPath;
};
