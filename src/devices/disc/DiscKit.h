#pragma once
/* The C side of the disc recorder: libisoburn, libburn and libisofs behind
   plain types, since their headers do not compile as C++. Every text is
   UTF-8. Calls on one drive must be serialised by the caller; the messages
   the libraries emit are captured for the drive they concern, never
   printed. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Initialises the three libraries once per process, with UTF-8 as the
   character set of file names whatever the locale. 1 on success; on failure
   the reason is the captured message. Safe to call from any thread. */
int dk_initialize(void);
/* The character set the libraries convert names from. */
const char* dk_charset(void);

typedef struct dk_drive dk_drive;

/* Takes the first of the most severe messages left for `drive` since the
   last take (failures and refusals only; notes and warnings are dropped).
   0 when there is none. */
int dk_drive_take_message(dk_drive* drive, int* code, char* text, size_t size);

enum dk_status { DK_NO_MEDIUM = 0, DK_BLANK = 1, DK_APPENDABLE = 2, DK_FULL = 3, DK_UNUSABLE = 4 };

/* Grabs the drive at `address` ("/dev/srN" or "stdio:<file>"); NULL with
   the reason in `reason` when it cannot be grabbed. With `load` the drive
   closes its tray first; without, a drive whose tray is out is not grabbed.
   A grabbed drive keeps its medium locked in: only the release lets the
   tray open (with `eject`, the release opens it). */
dk_drive* dk_drive_grab(const char* address, int load, char* reason, size_t size);
void dk_drive_release(dk_drive* drive, int eject);
/* The MMC profile of the medium (0 when none), its name in `name` (80 bytes). */
int dk_drive_profile(dk_drive* drive, char* name);
/* Random-access media (stdio files among them) carry an emulated table of
   contents; everything else is a real multi-session disc. */
int dk_drive_random_access(dk_drive* drive);
enum dk_status dk_drive_status(dk_drive* drive);
int dk_drive_sessions(dk_drive* drive);
/* The sector where the next session starts; -1 when the medium takes none. */
int64_t dk_drive_next_sector(dk_drive* drive);
/* Sectors of 2048 bytes the next session may fill; 0 when none. */
int64_t dk_drive_free_sectors(dk_drive* drive);
/* Whether the drive lists `profile` among the media it handles, and whether
   it writes any medium at all. */
int dk_drive_knows_profile(dk_drive* drive, int profile);
/* Whether the medium can be erased. */
int dk_drive_erasable(dk_drive* drive);
/* Whether a medium is loaded and readable or writable. */
int dk_drive_ready(dk_drive* drive);

/* The image of the next session. `reset` attaches an empty tree; `import`
   reads the last session's tree (Rock Ridge first, then Joliet, then plain
   ISO 9660 names). Both answer 1 on success. */
int dk_image_reset(dk_drive* drive);
int dk_image_import(dk_drive* drive);
/* `folder` is an absolute image path ("/" or "/a/b"). */
int dk_image_add_folder(dk_drive* drive, const char* folder, const char* name);
int dk_image_add_file(dk_drive* drive, const char* folder, const char* source, const char* name);
void dk_image_set_volume_id(dk_drive* drive, const char* label);
/* Sectors the next session needs with Rock Ridge (and Joliet when asked);
   -1 on failure. */
int64_t dk_image_sectors(dk_drive* drive, int joliet);

/* Recording runs on libburn's threads: start, poll until it is no longer
   busy, then finish, which answers whether the session was written (and,
   when `keep` is 1, activates it on random-access media). `limit` is the
   last sector the session may reach (exclusive); 0 for no limit. A cancel
   is ignored while libburn is still starting, so it is repeated until the
   recording ends. */
int dk_record_start(dk_drive* drive, int joliet, int close_disc, int64_t limit);
enum dk_record_phase { DK_IDLE = 0, DK_WRITING = 1, DK_CLOSING = 2, DK_BUSY = 3 };
enum dk_record_phase dk_record_poll(dk_drive* drive, int64_t* sectors_done);
int dk_record_finish(dk_drive* drive, int keep);
void dk_record_cancel(dk_drive* drive);
/* The recordings whose libburn thread has not ended yet. */
int dk_write_threads(void);

/* Blanks a rewritable medium (random-access media lose their superblock and
   read as blank). 1 on success. */
int dk_erase(dk_drive* drive, int fast);

/* The tree of the medium's last session, read through the drive (never a
   kernel mount): Rock Ridge names first, then Joliet. */
typedef struct dk_view dk_view;
dk_view* dk_view_open(dk_drive* drive);
void dk_view_close(dk_view* view);
/* Visits every entry, each folder before what it holds; paths are absolute
   ("/a/b"). A visit answering 0 stops the walk. 1 when the walk completed. */
typedef int (*dk_view_visit)(void* context, const char* path, int folder, int64_t size, int64_t mtime);
int dk_view_walk(dk_view* view, dk_view_visit visit, void* context);
/* Copies a file's bytes into `target`, which must not exist (made 0600).
   1 on success; a failed copy leaves no target behind. */
int dk_view_extract(dk_view* view, const char* path, const char* target);

/* A test knob: a recording started while it is set holds once it has read
   `bytes` bytes of the files added while it was set (-1 lets go), until the
   knob is let go or the recording is cancelled. `dk_pause_wait` answers 1
   once a recording holds, 0 after `timeout_ms`. */
void dk_pause_at(int64_t bytes);
int dk_pause_wait(int timeout_ms);
void dk_pause_release(void);

#ifdef __cplusplus
}
#endif
