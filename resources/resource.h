// Resource and command ids shared by the resource script and the program. Plain macros: the
// resource compiler reads this file too.
#pragma once

// Icons, menus, strings, accelerators
#define IDI_VANDRA 107
#define IDI_SMALL 108
#define IDC_VANDRA 109            // menu, accelerator table and class-name string
#define IDS_CLASS_NAME 109
#define IDR_POPUP_MENU 166

// Dialog templates
#define IDD_ABOUTBOX 103
#define IDD_MAIN 157
#define IDD_DEFAULT_NOTES 163

// PNG resources
#define IDB_KNOB_LEVEL 159
#define IDB_KNOB_PAN 161
#define IDB_LOGO 170
#define IDB_KNOB_MASTER 175

// Menu commands
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_DEVICE 32771
#define IDM_COPY_PARAMETER 32773
#define IDM_LOAD_KIT 32775
#define IDM_SAVE_KIT 32777
#define IDM_LOAD_DEFAULT_KIT 32780
#define IDM_SYSTEM 32785
#define IDM_LOAD_INSTRUMENT 32791
#define IDM_SHOW_DEFAULT_NOTES 32793
#define IDM_SAVE_WAVE 32810
#define IDM_SAVE_INSTRUMENT 32813
#define IDM_NOTE_MAP 32815
#define IDM_SEQUENCER 32816
#define IDM_DISABLE_NOTE_OFF 32817
#define IDM_ENABLE_NOTE_OFF 32818

// Pads (column order: BD SD LT MT HT RS CP CB CY OH CH LC MC HC CL MA)
#define IDC_PAD_BD 142
#define IDC_PAD_SD 143
#define IDC_PAD_LT 144
#define IDC_PAD_MT 145
#define IDC_PAD_HT 146
#define IDC_PAD_RS 147
#define IDC_PAD_CP 148
#define IDC_PAD_CB 149
#define IDC_PAD_CY 150
#define IDC_PAD_OH 151
#define IDC_PAD_CH 152
#define IDC_PAD_LC 153
#define IDC_PAD_MC 154
#define IDC_PAD_HC 162
#define IDC_PAD_CL 155
#define IDC_PAD_MA 156

#define IDC_MASTER_KNOB 1249
#define IDC_LOGO 1362
#define IDC_DEFAULT_NOTES_TEXT 1400
