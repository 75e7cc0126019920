# Writes the bundle's description: vandra.ttl (the plugin, its ports and port groups, the kit
# property) and manifest.ttl. cmake -DOUT=dir -DBINARY=vandra.so -DPARAMETERS=49 -P GenerateTtl.cmake
set(p "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix log: <http://lv2plug.in/ns/ext/log#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix midi: <http://lv2plug.in/ns/ext/midi#> .
@prefix opts: <http://lv2plug.in/ns/ext/options#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .
@prefix work: <http://lv2plug.in/ns/ext/worker#> .
@prefix vandra: <urn:vandra:lv2:drums#> .

vandra:kit
    a lv2:Parameter ;
    rdfs:label \"Kit file\" ;
    rdfs:range atom:Path .

vandra:main
    a pg:OutputGroup , pg:StereoGroup ;
    lv2:symbol \"main\" ;
    rdfs:label \"Main\" .
")
foreach(s RANGE 1 16)
  string(APPEND p "
vandra:slot${s}
    a pg:OutputGroup , pg:StereoGroup ;
    lv2:symbol \"slot${s}\" ;
    rdfs:label \"Slot ${s}\" .
")
endforeach()
string(APPEND p "
<urn:vandra:lv2:drums>
    a lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;
    doap:name \"Vandra\" ;
    doap:license <https://spdx.org/licenses/MIT> ;
    lv2:project <urn:vandra:lv2:drums> ;
    lv2:requiredFeature urid:map , log:log ;
    lv2:optionalFeature lv2:hardRTCapable , opts:options , work:schedule , bufsz:boundedBlockLength ;
    opts:supportedOption bufsz:maxBlockLength ;
    lv2:extensionData state:interface , work:interface ;
    patch:writable vandra:kit ;
    pg:mainOutput vandra:main ;
    lv2:port [
        a lv2:InputPort , atom:AtomPort ;
        atom:bufferType atom:Sequence ;
        atom:supports midi:MidiEvent , patch:Message ;
        lv2:designation lv2:control ;
        lv2:index 0 ;
        lv2:symbol \"midi_in\" ;
        lv2:name \"MIDI in\"
    ] , [
        a lv2:OutputPort , atom:AtomPort ;
        atom:bufferType atom:Sequence ;
        atom:supports patch:Message ;
        lv2:designation lv2:control ;
        lv2:index 1 ;
        lv2:symbol \"notify\" ;
        lv2:name \"Notify\"
    ] , [
        a lv2:OutputPort , lv2:AudioPort ;
        lv2:index 2 ;
        lv2:symbol \"main_left\" ;
        lv2:name \"Main left\" ;
        pg:group vandra:main ;
        lv2:designation pg:left
    ] , [
        a lv2:OutputPort , lv2:AudioPort ;
        lv2:index 3 ;
        lv2:symbol \"main_right\" ;
        lv2:name \"Main right\" ;
        pg:group vandra:main ;
        lv2:designation pg:right
    ]")
set(index 4)
foreach(s RANGE 1 16)
  foreach(side left right)
    if(side STREQUAL left)
      set(Side Left)
    else()
      set(Side Right)
    endif()
    string(APPEND p " , [
        a lv2:OutputPort , lv2:AudioPort ;
        lv2:index ${index} ;
        lv2:symbol \"slot${s}_${side}\" ;
        lv2:name \"Slot ${s} ${side}\" ;
        pg:group vandra:slot${s} ;
        lv2:designation pg:${side}
    ]")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()
foreach(kind level pan)
  foreach(s RANGE 1 16)
    if(kind STREQUAL level)
      set(default 1.0)
      set(label "Level ${s}")
    else()
      set(default 0.5)
      set(label "Pan ${s}")
    endif()
    string(APPEND p " , [
        a lv2:InputPort , lv2:ControlPort ;
        lv2:index ${index} ;
        lv2:symbol \"${kind}${s}\" ;
        lv2:name \"${label}\" ;
        lv2:default ${default} ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0
    ]")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()
string(APPEND p " , [
        a lv2:InputPort , lv2:ControlPort ;
        lv2:index ${index} ;
        lv2:symbol \"master\" ;
        lv2:name \"Master\" ;
        lv2:default 1.0 ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0
    ]")
math(EXPR index "${index} + 1")
foreach(s RANGE 1 16)
  string(APPEND p " , [
        a lv2:InputPort , lv2:ControlPort ;
        lv2:index ${index} ;
        lv2:symbol \"output${s}\" ;
        lv2:name \"Slot ${s} output\" ;
        lv2:portProperty lv2:integer , lv2:enumeration ;
        lv2:default 0 ;
        lv2:minimum 0 ;
        lv2:maximum 1 ;
        lv2:scalePoint [ rdfs:label \"Main\" ; rdf:value 0 ] , [ rdfs:label \"Own\" ; rdf:value 1 ]
    ]")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND p " , [
        a lv2:OutputPort , lv2:ControlPort ;
        lv2:index ${index} ;
        lv2:symbol \"latency\" ;
        lv2:name \"Latency\" ;
        lv2:designation lv2:latency ;
        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;
        lv2:minimum 0 ;
        lv2:maximum 65536
    ] .
")
string(REPLACE "@prefix rdfs:" "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix rdfs:" p "${p}")
file(WRITE ${OUT}/vandra.ttl "${p}")
file(WRITE ${OUT}/manifest.ttl "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<urn:vandra:lv2:drums>
    a lv2:Plugin ;
    lv2:binary <${BINARY}> ;
    rdfs:seeAlso <vandra.ttl> .
")
