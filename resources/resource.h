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
#define IDD_SYSTEM_SETTINGS 152

// PNG resources
#define IDB_KNOB_LEVEL 159
#define IDB_KNOB_PAN 161
#define IDB_LOGO 170
#define IDB_KNOB_MASTER 175

// Bitmap resources: the pictures of the voice edit dialog's small editor buttons
#define IDB_WAVE_SHAPING_BUTTON 150
#define IDB_ENVELOPE_BUTTON 151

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
#define IDM_ALL_NOTES_OFF 32819
#define IDM_KIT_SETTINGS 32820
#define IDM_EXPORT_KIT 32821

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

// Name buttons (open the instrument's edit dialog)
#define IDC_NAME_BD 1215
#define IDC_NAME_SD 1220
#define IDC_NAME_LT 1221
#define IDC_NAME_MT 1222
#define IDC_NAME_HT 1223
#define IDC_NAME_RS 1224
#define IDC_NAME_CP 1225
#define IDC_NAME_CB 1226
#define IDC_NAME_CY 1227
#define IDC_NAME_OH 1228
#define IDC_NAME_CH 1251
#define IDC_NAME_LC 1257
#define IDC_NAME_MC 1258
#define IDC_NAME_HC 1259
#define IDC_NAME_CL 1260
#define IDC_NAME_MA 1265

// Level knobs
#define IDC_LEVEL_KNOB_BD 1216
#define IDC_LEVEL_KNOB_SD 1229
#define IDC_LEVEL_KNOB_LT 1233
#define IDC_LEVEL_KNOB_MT 1237
#define IDC_LEVEL_KNOB_HT 1059
#define IDC_LEVEL_KNOB_RS 1241
#define IDC_LEVEL_KNOB_CP 1049
#define IDC_LEVEL_KNOB_CB 1029
#define IDC_LEVEL_KNOB_CY 1039
#define IDC_LEVEL_KNOB_OH 1245
#define IDC_LEVEL_KNOB_CH 1252
#define IDC_LEVEL_KNOB_LC 1053
#define IDC_LEVEL_KNOB_MC 1033
#define IDC_LEVEL_KNOB_HC 1043
#define IDC_LEVEL_KNOB_CL 1261
#define IDC_LEVEL_KNOB_MA 1266

// Pan knobs
#define IDC_PAN_KNOB_BD 1236
#define IDC_PAN_KNOB_SD 1248
#define IDC_PAN_KNOB_LT 1250
#define IDC_PAN_KNOB_MT 1253
#define IDC_PAN_KNOB_HT 1254
#define IDC_PAN_KNOB_RS 1255
#define IDC_PAN_KNOB_CP 1256
#define IDC_PAN_KNOB_CB 1262
#define IDC_PAN_KNOB_CY 1263
#define IDC_PAN_KNOB_OH 1264
#define IDC_PAN_KNOB_CH 1267
#define IDC_PAN_KNOB_LC 1268
#define IDC_PAN_KNOB_MC 1269
#define IDC_PAN_KNOB_HC 1270
#define IDC_PAN_KNOB_CL 1271
#define IDC_PAN_KNOB_MA 1272

// Column numbers "1" .. "16"
#define IDC_COLUMN_NUMBER_BD 1310
#define IDC_COLUMN_NUMBER_SD 1311
#define IDC_COLUMN_NUMBER_LT 1312
#define IDC_COLUMN_NUMBER_MT 1313
#define IDC_COLUMN_NUMBER_HT 1314
#define IDC_COLUMN_NUMBER_RS 1315
#define IDC_COLUMN_NUMBER_CP 1316
#define IDC_COLUMN_NUMBER_CB 1317
#define IDC_COLUMN_NUMBER_CY 1318
#define IDC_COLUMN_NUMBER_OH 1319
#define IDC_COLUMN_NUMBER_CH 1320
#define IDC_COLUMN_NUMBER_LC 1321
#define IDC_COLUMN_NUMBER_MC 1322
#define IDC_COLUMN_NUMBER_HC 1323
#define IDC_COLUMN_NUMBER_CL 1324
#define IDC_COLUMN_NUMBER_MA 1325

// MIDI note numbers
#define IDC_NOTE_NUMBER_BD 1326
#define IDC_NOTE_NUMBER_SD 1327
#define IDC_NOTE_NUMBER_LT 1328
#define IDC_NOTE_NUMBER_MT 1329
#define IDC_NOTE_NUMBER_HT 1330
#define IDC_NOTE_NUMBER_RS 1331
#define IDC_NOTE_NUMBER_CP 1332
#define IDC_NOTE_NUMBER_CB 1333
#define IDC_NOTE_NUMBER_CY 1334
#define IDC_NOTE_NUMBER_OH 1335
#define IDC_NOTE_NUMBER_CH 1336
#define IDC_NOTE_NUMBER_LC 1337
#define IDC_NOTE_NUMBER_MC 1338
#define IDC_NOTE_NUMBER_HC 1339
#define IDC_NOTE_NUMBER_CL 1340
#define IDC_NOTE_NUMBER_MA 1341

// Choke group labels under the pads
#define IDC_CHOKE_GROUP_BD 3300
#define IDC_CHOKE_GROUP_SD 3301
#define IDC_CHOKE_GROUP_LT 3302
#define IDC_CHOKE_GROUP_MT 3303
#define IDC_CHOKE_GROUP_HT 3304
#define IDC_CHOKE_GROUP_RS 3305
#define IDC_CHOKE_GROUP_CP 3306
#define IDC_CHOKE_GROUP_CB 3307
#define IDC_CHOKE_GROUP_CY 3308
#define IDC_CHOKE_GROUP_OH 3309
#define IDC_CHOKE_GROUP_CH 3310
#define IDC_CHOKE_GROUP_LC 3311
#define IDC_CHOKE_GROUP_MC 3312
#define IDC_CHOKE_GROUP_HC 3313
#define IDC_CHOKE_GROUP_CL 3314
#define IDC_CHOKE_GROUP_MA 3315

#define IDC_MASTER_KNOB 1249
#define IDC_LOGO 1362
#define IDC_DEFAULT_NOTES_TEXT 1400

// System Settings dialog
#define IDC_ENABLE_NOTE_OFF 1364
#define IDC_WAVE_MONITOR 1205

// Voice edit dialog and the metallic edit dialog (controls 2000..2199)
#define IDD_VOICE_EDIT 1009
#define IDD_METALLIC_EDIT 1010
#define IDR_VOICE_EDIT_MENU 1011
// (voice edit dialog controls go here)
#define IDC_VE_TYPE 2000
#define IDC_VE_METALLIC 2001
#define IDC_VE_PITCH_ENV 2002
#define IDC_VE_DUTY 2003
#define IDC_VE_OSC_AMP_ENV 2004
#define IDC_VE_NOTE 2005
#define IDC_VE_NOTE_SPIN 2006
#define IDC_VE_AMP_ENV_DEPTH 2007
#define IDC_VE_DETUNE 2008
#define IDC_VE_PARALLEL 2010
#define IDC_VE_SERIAL 2011
#define IDC_VE_PARALLEL_BIQUAD1 2012
#define IDC_VE_PARALLEL_BIQUAD2 2013
#define IDC_VE_SERIAL_BIQUAD1 2014
#define IDC_VE_SERIAL_BIQUAD2 2015
#define IDC_VE_BIQUAD_LEVEL1 2016
#define IDC_VE_BIQUAD_LEVEL2 2017
#define IDC_VE_BIQUAD1_THRU 2018
#define IDC_VE_BIQUAD2_THRU 2019
#define IDC_VE_PARALLEL_WAVE_SHAPING 2020
#define IDC_VE_SERIAL_WAVE_SHAPING 2021
#define IDC_VE_WAVE_SHAPING_THRU 2022
#define IDC_VE_VCF_THRU 2030
#define IDC_VE_RESONANCE 2031
#define IDC_VE_CUTOFF 2032
#define IDC_VE_VCF_ENV 2033
#define IDC_VE_VCF_ENV_DEPTH 2034
#define IDC_VE_VELOCITY_DEPTH 2035
#define IDC_VE_VCA_ENV 2036
#define IDC_VE_DC_OFFSET 2040
#define IDC_VE_AMP_MOD_SOURCE 2041
#define IDC_VE_VOICE_LEVEL 2042
#define IDC_VE_VOICE_PAN 2043
#define IDC_VE_NAME 2044
#define IDC_VE_STOP 2050
#define IDC_VE_PLAY 2051
#define IDC_VE_REPEAT 2052
#define IDC_VE_DURATION 2053
#define IDC_VE_PLAY_DURATION 2054
#define IDC_VE_VELOCITY 2055
#define IDM_VE_LOAD 2060
#define IDM_VE_SAVE 2061
#define IDM_VE_COPY 2062
// P1..P8, their level bars, S and M buttons: first id + partial index
#define IDC_VE_PARTIAL1 2100
#define IDC_VE_PARTIAL_LEVEL1 2110
#define IDC_VE_SOLO1 2120
#define IDC_VE_MUTE1 2130
// Metallic edit dialog
#define IDC_METALLIC_FREQUENCY_H 2150
#define IDC_METALLIC_FREQUENCY_L 2151
#define IDC_METALLIC_DUTY 2152
#define IDC_METALLIC_COUNT 2153
#define IDC_METALLIC_THRU 2154
// Copy Partial Parameter dialog
#define IDC_COPY_PARTIAL_SOURCE 2160
#define IDC_COPY_PARTIAL_DESTINATION 2161
// Commands between the voice edit dialog and its editor windows
#define ID_PARTIAL_SELECTED 32968
#define ID_SHOW_BIQUAD 32788
#define ID_SHOW_METALLIC 32971

// (end of the voice edit dialog's ids)

// Device Settings dialog
#define IDD_DEVICE_SETTINGS 1000
#define IDC_DEVICE_MIDI_IN 133
#define IDC_DEVICE_MIDI_OUT 134
#define IDC_DEVICE_OUTPUT 135
#define IDC_DEVICE_BUFFER_SIZE 136
#define IDC_DEVICE_MIDI_CHANNEL 137
#define IDC_DEVICE_DIRECTSOUND 139
#define IDC_DEVICE_ASIO 140
#define IDC_DEVICE_WASAPI 141
#define IDC_DEVICE_CONTROL_PANEL 142
#define IDC_DEVICE_LINE_SETTING 143
#define IDC_DEVICE_DISP_INFO 144
#define IDC_DEVICE_EXCLUSIVE 145
#define IDC_DEVICE_BUFFER_SPIN 146
#define IDD_ASIO_INFORMATION 1001
#define IDC_ASIO_INFORMATION_TEXT 136
#define IDD_ASIO_LINE_SETTINGS 1002
#define IDC_ASIO_LINE_GROUP 131
#define IDC_ASIO_LINE_FIRST 139

// Kit file dialogs (controls 2200..2499)
#define IDD_COPY_PARAMETER 130
#define IDD_COPY_PARTIAL 131
#define IDD_INSTRUMENT_FILE 156
#define IDD_NOTE_MAP 167
#define IDD_SAVE_ALL 168
// (kit file dialog controls go here)
// Save ALL: path, its FILE button, ALL ON / ALL OFF, then per slot (first + slot) a check box,
// a name edit and a note edit
#define IDC_SAVE_ALL_PATH 2200
#define IDC_SAVE_ALL_FILE 2201
#define IDC_SAVE_ALL_ON 2202
#define IDC_SAVE_ALL_OFF 2203
#define IDC_SAVE_ALL_CHECK_FIRST 2210
#define IDC_SAVE_ALL_NAME_FIRST 2230
#define IDC_SAVE_ALL_NOTE_FIRST 2250
// Load / Save Inst. Parameter
#define IDC_INSTRUMENT_FILE_PATH 2300
#define IDC_INSTRUMENT_FILE_LABEL 2301
#define IDC_INSTRUMENT_FILE_SLOT 2302
#define IDC_INSTRUMENT_FILE_FOLDER 2303
// Copy Parameter
#define IDC_COPY_SOURCE 2320
#define IDC_COPY_DESTINATION 2321
// Inst. # <- Note#: note edits and second-note edits (first + slot)
#define IDC_NOTE_MAP_FIRST 2340
#define IDC_NOTE_MAP_SECOND_FIRST 2360

// Kit Settings (controls 3400..3599): per slot (first + slot) the code, the name, the note, the
// second note, the choke group, the choke time, the trigger mode and the polyphony; then the
// General MIDI fill button
#define IDD_KIT_SETTINGS 1015
#define IDC_KIT_SETTINGS_CODE_FIRST 3400
#define IDC_KIT_SETTINGS_NAME_FIRST 3420
#define IDC_KIT_SETTINGS_NOTE_FIRST 3440
#define IDC_KIT_SETTINGS_SECOND_FIRST 3460
#define IDC_KIT_SETTINGS_GROUP_FIRST 3480
#define IDC_KIT_SETTINGS_CHOKE_MS_FIRST 3500
#define IDC_KIT_SETTINGS_TRIGGER_FIRST 3520
#define IDC_KIT_SETTINGS_POLYPHONY_FIRST 3540
#define IDC_KIT_SETTINGS_FILL_GM 3560

// Export Kit (controls 3600..3619)
#define IDD_EXPORT_KIT 1016
#define IDC_EXPORT_FORMAT 3600
#define IDC_EXPORT_FOLDER 3601
#define IDC_EXPORT_BROWSE 3602
#define IDC_EXPORT_LAYERS 3603
#define IDC_EXPORT_ROUND_ROBINS 3604
#define IDC_EXPORT_NOTE 3605
#define IDC_EXPORT_RATE 3606
#define IDC_EXPORT_PROGRESS 3607
#define IDC_EXPORT_STATUS 3608

// Break-point markers of the curve editors: a 7 x 7 square at the top-left of a 48 x 48 white field
#define IDB_MARKER_GREEN 1086
#define IDB_MARKER_RED 1087
#define IDB_MARKER_CYAN 1088
#define IDB_MARKER_YELLOW 1089
#define IDB_MARKER_MAGENTA 1090

// Envelope editor and the wave display (controls 2600..2799)
#define IDD_ENVELOPE_EDITOR 1012
// (envelope editor ids go here)
#define IDC_ENV_UPPER_FRAME 2600
#define IDC_ENV_LOWER_FRAME 2601
#define IDC_ENV_WAVE_FRAME 2602
#define IDC_ENV_WAVE_LABELS 2603
#define IDC_ENV_UPPER_READOUT 2604
#define IDC_ENV_LOWER_READOUT 2605
#define IDC_ENV_WAVE_READOUT 2606
#define IDC_ENV_UPPER_PANE 2607
#define IDC_ENV_LOWER_PANE 2608
#define IDC_ENV_WAVE 2609
#define IDC_ENV_PITCH 2610
#define IDC_ENV_VCF 2611
#define IDC_ENV_OSC_AMP 2612
#define IDC_ENV_VCA 2613
#define IDC_ENV_UPPER_LOG 2614
#define IDC_ENV_UPPER_LINEAR 2615
#define IDC_ENV_LOWER_LOG 2616
#define IDC_ENV_LOWER_LINEAR 2617
#define IDC_ENV_UPPER_TOP 2618
#define IDC_ENV_UPPER_BOTTOM 2619
#define IDC_ENV_LOWER_TOP 2620
#define IDC_ENV_LOWER_BOTTOM 2621
#define IDC_ENV_UPPER_UNDO 2622
#define IDC_ENV_UPPER_REDO 2623
#define IDC_ENV_LOWER_UNDO 2624
#define IDC_ENV_LOWER_REDO 2625
#define IDC_ENV_ZOOM_IN 2626
#define IDC_ENV_ZOOM_OUT 2627
#define IDC_ENV_SCROLL 2628
#define IDC_ENV_PARTIALS 2629
// Time-scale radio buttons "0.5ms" .. "10s": first + index 0..13
#define IDC_ENV_SCALE_FIRST 2630
// (end of the envelope editor's ids)

// Biquad filter dialog and the wave shaping editor (controls 2800..2999)
#define IDD_BIQUAD 1013
#define IDD_WAVE_SHAPING 1014
// (biquad and wave shaping ids go here)
// Biquad filter dialog
#define IDC_BQ_PARTIAL 2800
#define IDC_BQ_BIQUAD1 2801
#define IDC_BQ_BIQUAD2 2802
#define IDC_BQ_TYPE_FIRST 2810
#define IDC_BQ_LPF 2810
#define IDC_BQ_HPF 2811
#define IDC_BQ_NOTCH 2812
#define IDC_BQ_BAND_PASS 2813
#define IDC_BQ_PEAKING 2814
#define IDC_BQ_LOW_SHELVING 2815
#define IDC_BQ_HIGH_SHELVING 2816
#define IDC_BQ_FREQ 2820
#define IDC_BQ_FREQ_BAR 2821
#define IDC_BQ_Q 2822
#define IDC_BQ_Q_BAR 2823
#define IDC_BQ_GAIN 2824
#define IDC_BQ_GAIN_BAR 2825
#define IDC_BQ_PLOT 2830
// Wave shaping editor
#define IDC_WS_CANVAS 2900
#define IDC_WS_READOUT 2901
#define IDC_WS_TOP 2902
#define IDC_WS_BOTTOM 2903
#define IDC_WS_LEFT 2904
#define IDC_WS_RIGHT 2905
// (end of the biquad and wave shaping ids)
// Output status and device messages (3200-3299)
#define IDC_OUTPUT_STATUS 3200
