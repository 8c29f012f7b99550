/* What the demo core reads and writes on disk: the game folder check, the
 * player's config.ini, the RTP folder, and save files. */
#ifndef VIVO_DEMO_STORAGE_H
#define VIVO_DEMO_STORAGE_H

#include <stdbool.h>
#include <stddef.h>

#define DEMO_PATH_MAX 4096
#define DEMO_MAX_SAVE_SLOT 99

/* folder + "/" + name into out; false when it does not fit. */
bool demo_join_path(char* out, size_t capacity, const char* folder, const char* name);

/* A game is a folder holding RPG_RT.ldb, or that file itself (any letter
 * case). Answers the game folder into game_dir. */
bool demo_find_game_folder(const char* content_path, char* game_dir, size_t capacity);

/* Makes the folder (one level) unless it exists; answers whether it is there. */
bool demo_ensure_folder(const char* path);

/* Counts the key lines of the [Input] section; -1 when the file cannot be read. */
int demo_count_input_keys(const char* config_path);

/* Finds <system_dir>/rtp/2000 or /rtp/2003 into rtp_dir. */
bool demo_find_rtp(const char* system_dir, char* rtp_dir, size_t capacity);

/* Writes data as the first free SaveNN.lsd in folder, puts that file name
 * into name and answers the slot number; -1 with errno set when every slot
 * is taken or the write fails. */
int demo_write_next_save(const char* folder, const void* data, size_t size, char* name,
                         size_t name_capacity);

#endif
