#pragma once
// The main window: the menu, the client area with the mouse tools, the
// status bar, the panels' placing, and the idle loop that drives the
// simulation.
//
// At creation, in this order: the random source is seeded (the clock, or a
// given seed), the screen-sized WindowBitmap is made (clipped to the row
// width W), then the population of 36 CAs, which gets the bitmap. The first
// size change lays the tiles out and clears. The window owns both for its
// whole life and hands them out only through its own accessors; there are no
// globals for them.
//
// One tick (Cellmain) is a whole CAlist::Update_and_Show, then the rectangles
// it changed go to the client view, then the open panels refresh if
// the population's host asks for a panel refresh. The idle loop runs ticks at the chosen speed (120
// rows per second at start, or as fast as the loop turns at Full Speed),
// never while a modal dialog is up, and lets the view paint at most once per
// display frame.
//
// Menu commands keep their historical ids (Command(id)), so the engine, the
// panels and the tests reach the same handlers the menu does.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/client_view.h"
#include "app/movie_recorder.h"
#include "app/panel_registry.h"
#include "app/qt_host.h"
#include "app/recent_files.h"
#include "engine/calist.h"
#include "engine/random_source.h"
#include "lab/lab.h"
#include "render/bitmap.h"
#include "ui/mouse_tools.h"
#include "ui/pacer.h"
#include "ui/panels/panel_states.h"
#include "ui/undo.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMimeData;

namespace tivra {

class HelpWindow;
class StatusLabel;

// Menu command ids.
enum MenuCommand : int {
  kCmdExit = 72,
  kCmdRandomize = 73,
  kCmdPause = 74,
  kCmdStep = 75,
  kCmdHelp = 80,
  kCmdAbout = 81,
  kCmdClear = 100,
  kCmdSaveExperiment = 101,
  kCmdSaveIndividual = 102,
  kCmdOpenExperiment = 103,
  kCmdOpenIndividual = 104,
  kCmdExportPicture = 105,
  kCmdRecordMovie = 106,
  kCmdUndo = 107,
  kCmdRedo = 108,
  kCmdSave = 109,            // to the file open now; as Save Experiment when there is none
  kCmdShowCaptions = 110,    // Tools, "Show Ca&ptions" (remembered)
  kCmdExportCaptions = 111,  // File, the exported picture "With Captions"
  kCmdRefresh = 900,
  kCmdSpeedBase = 300,  // 300 + index into kSpeeds
};

// The Speed menu, rows per second; 0 is Full Speed.
inline constexpr int kSpeeds[5] = {30, 120, 480, 2000, 0};
inline constexpr int kDefaultSpeed = 120;

// What a size change made of the window (OnSize).
enum SizeKind : int { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };

inline constexpr char kMainTitle[] = "TIVRA! (Ver 1.0) Cellular Automata for Power Grid Simulation";

// What a file dialog is asked for.
struct FileDialogRequest {
  int command = 0;  // 101 ... 106
  bool save = false;
  QString initial;         // the initial file name (a pattern)
  QStringList filters;     // "CA Files (*.CA)", "All Files (*.*)"
  QString default_suffix;  // added to a name typed without one
  QString directory;       // where the dialog opens: the open file's folder, if any
};
// Returns the chosen path, or an empty string when cancelled.
using FileChooser = std::function<QString(const FileDialogRequest&)>;

// The dialog settings of a file command.
FileDialogRequest FileRequestFor(int command);

struct MainWindowOptions {
  std::optional<uint64_t> seed;           // none: seed from the clock
  RandomKind rng = RandomKind::kClassic;  // the random source of the run
  Profile* profile = nullptr;             // none: the user's settings
  FileChooser file_chooser;               // none: QFileDialog
  MessageBoxHook message_box;             // none: QMessageBox
  bool idle_loop = true;                  // false: ticks run only through Cellmain/Step (tests)
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowOptions options = {});
  ~MainWindow() override;

  // False when the bitmap or the population could not be made (the message
  // has been shown); the program then ends.
  bool Ok() const { return !failed_; }

  // A menu or window command (a kCmd id or a panel's menu command).
  void Command(int id);
  // A size change: minimized pauses; restored or maximized resumes, then the tiles
  // are laid out for the client size and the window is cleared.
  void OnSize(int kind);
  // One tick.
  void Cellmain();
  // Opens an experiment (.CAS) or a CA into the focus (.CA), as at start.
  void OpenFile(const QString& path);

  // --- for the panels and the tests -----------------------------------
  CAlist* Population() const { return population_; }
  WindowBitmap* Bitmap() const { return bitmap_; }
  ClientView* View() const { return view_; }
  QtHost* Host() const { return host_.get(); }
  QAction* Action(int id) const;
  Panel* PanelHandle(int command) const;
  HelpWindow* Help() const;
  int CursorMode() const { return cursormode_; }
  int Speed() const { return pacer_.Rate(); }
  long long Ticks() const { return ticks_; }
  uint64_t SeedInUse() const { return seed_; }
  RandomKind SourceInUse() const { return options_.rng; }
  // The client area used for the layout: the view, clipped to the bitmap.
  ClientSize ClientArea() const;
  // The status bar's texts, joined by " | ".
  QString StatusText() const;
  // The client area's picture as shown.
  QImage Picture() const;
  const MovieRecorder& Recorder() const { return recorder_; }
  const UndoStack& Undo() const { return undo_; }
  // File > Open Recent, newest first.
  QStringList RecentPaths() const;
  QMenu* RecentMenu() const { return recent_menu_; }
  // Fills Open Recent from the list (done as the menu opens).
  void FillRecentMenu();
  // The picture Export Picture writes: as shown in the raster, with the
  // captions painted over it when "With Captions" is ticked.
  QImage ExportedPicture() const;
  bool CaptionsShown() const { return captions_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenu();
  void BuildStatusBar();
  QAction* AddCommand(QMenu* menu, int id, const QString& text, bool checkable = false);
  void ClearCommand();
  void Step();
  void SetCursorMode(int mode);
  void SetSpeed(int rate);
  void TogglePanel(int command);
  void PanelDestroyed(int command, QObject* object);
  void RefreshPanels();
  void ClosePanels();
  void FileCommand(int command);
  // Ctrl+S: the population written to the file it is open from, unasked.
  void SaveToOpenFile();
  // The user's changes since the last open or save.
  bool Unsaved() const { return undo_.Changes() != saved_changes_; }
  // Asks whether to save unsaved changes before they are lost; false: stay.
  bool MayLeave();
  void ExportPicture();
  void ToggleRecording();
  // Brackets a user action on the population for undo.
  void BeginAction(const char* what);
  void EndAction();
  void UndoRedo(bool redo);
  void SyncUndoActions();
  // A file opened or saved: first in Open Recent, named in the title.
  void NoteFile(const QString& path);
  void ShowFile(const QString& path);
  // The Analysis history starts afresh at an opened experiment.
  void RestartAnalysis(const QString& path);
  static bool DroppableFile(const QMimeData* data, QString& path);
  void RestoreGeometry();
  void SaveGeometry();
  // The end of a recording, by the user (ok: the file is in place) or by a failure.
  void RecordingStopped(bool ok);
  void SetCaptions(bool on);
  QString ChooseFile(const FileDialogRequest& request);
  void Press(Qt::MouseButton button, QPoint position);
  // The wheel zooms into the tile under it, as Pick and Zoom does, and back
  // out; Escape also returns to the tiles.
  void Wheel(int direction, QPoint position);
  void ZoomOut();
  void RepaintAll();
  void FlushDamage();
  void SyncPause();
  void UpdateStatus();
  void OnIdle();
  void DestroyRequested();
  void Message(const QString& text, const QString& caption);

  struct PanelSlot {
    const PanelEntry* entry = nullptr;
    QPointer<Panel> panel;
    QObject* raw = nullptr;  // still compared when the QPointer has already let go
    uint64_t opened = 0;     // the order of opening, for cascading
  };

  MainWindowOptions options_;
  std::unique_ptr<Profile> own_profile_;
  Profile* profile_ = nullptr;
  std::unique_ptr<QtHost> host_;
  // The window's one lab: its source, population and bitmap.
  std::unique_ptr<lab::Lab> lab_;
  WindowBitmap* bitmap_ = nullptr;  // the lab's, once it is Ok
  CAlist* population_ = nullptr;
  ClientView* view_ = nullptr;
  std::map<int, QAction*> actions_;
  QActionGroup* cursor_group_ = nullptr;
  QActionGroup* speed_group_ = nullptr;
  std::map<int, PanelSlot> panels_;
  uint64_t panels_opened_ = 0;
  uint64_t saved_changes_ = 0;  // undo_.Changes() at the last open or save
  PanelStates panel_states_;
  PanelContext context_;
  std::unique_ptr<MouseTool> tool_;
  int cursormode_ = kPickAndZoom;
  QPointer<HelpWindow> help_;

  QTimer idle_timer_;
  QTimer status_timer_;
  QElapsedTimer clock_;
  Pacer pacer_;
  long long ticks_ = 0;
  long long status_ticks_ = 0;
  qint64 status_ns_ = 0;
  double measured_rate_ = 0;
  uint64_t seed_ = 0;

  StatusLabel* ticks_label_ = nullptr;
  StatusLabel* rate_label_ = nullptr;
  StatusLabel* seed_label_ = nullptr;
  StatusLabel* type_label_ = nullptr;
  StatusLabel* paused_label_ = nullptr;
  StatusLabel* movie_label_ = nullptr;

  MovieRecorder recorder_;
  UndoStack undo_;
  int action_depth_ = 0;
  std::string pending_panel_;  // the name of a panel action being bracketed
  std::unique_ptr<RecentFiles> recent_;
  QMenu* recent_menu_ = nullptr;
  // The file the population is open from (the title names it), or empty.
  QString open_path_;
  QString movie_path_;

  bool failed_ = false;
  bool laid_out_ = false;
  bool shut_down_ = false;
  bool in_tick_ = false;
  bool captions_ = false;
  bool export_captions_ = false;
  // "With Captions" as it was when the movie being recorded started.
  bool movie_captions_ = false;
};

}  // namespace tivra
