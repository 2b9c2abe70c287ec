#!/usr/bin/env bash
# exports.sh OBJDUMP DLL: the audio library's export table is exactly its entry points.
set -u
want="AudiolibRender BASS_ChannelGetLength BASS_ChannelGetPosition BASS_ChannelGetTime BASS_ChannelIsActive BASS_ChannelSetTime BASS_ErrorGetCode BASS_Free BASS_GetVersion BASS_Init BASS_MusicLoad BASS_MusicPlay BASS_MusicPlayEx BASS_MusicSetLoop BASS_Pause BASS_Resume BASS_SetVolume BASS_Start BASS_StreamCreateFile BASS_StreamFree BASS_StreamPlay"
got=$("$1" -p "$2" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF} on && !/^\t\[/ {on = 0}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
    echo "$2 exports [$got], expected [$want]"
    exit 1
fi
echo "$2: $got"
