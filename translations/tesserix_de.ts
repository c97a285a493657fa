<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Core</name>
    <message>
        <source>the project</source>
        <translation>das Projekt</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>the mosaic</source>
        <translation>das Mosaik</translation>
    </message>
    <message>
        <source>the cell list</source>
        <translation>die Zellenliste</translation>
    </message>
    <message>
        <source>the statistic</source>
        <translation>die Statistik</translation>
    </message>
    <message>
        <source>the ImageList</source>
        <translation>die Bildliste</translation>
    </message>
    <message>
        <source>%s: the name holds a line break, which ImageList and project files cannot keep</source>
        <translation>%s: Der Name enthält einen Zeilenumbruch, den Bildlisten- und Projektdateien nicht speichern können</translation>
    </message>
    <message>
        <source>%s: the folder cannot be read (%s)</source>
        <translation>%s: Der Ordner kann nicht gelesen werden (%s)</translation>
    </message>
    <message>
        <source>%s: the folder does not exist</source>
        <translation>%s: Der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>%s: is a file, not a folder</source>
        <translation>%s: ist eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>%s: is not a folder</source>
        <translation>%s: ist kein Ordner</translation>
    </message>
    <message>
        <source>%s: the name is longer than this system allows (%d bytes)</source>
        <translation>%s: Der Name ist länger, als dieses System erlaubt (%d Byte)</translation>
    </message>
    <message>
        <source>%s: the path is longer than this system allows (%d bytes)</source>
        <translation>%s: Der Pfad ist länger, als dieses System erlaubt (%d Byte)</translation>
    </message>
    <message>
        <source>%s: lies more than %d folders deep and is not searched</source>
        <translation>%s: liegt mehr als %d Ordner tief und wird nicht durchsucht</translation>
    </message>
    <message>
        <source>Select the directory where you save your image files<byte value="xd"/>our sample image:%s</source>
        <translation>Wählen Sie den Ordner, in dem Ihre Bilddateien liegen<byte value="xd"/>unsere Beispielbilder:%s</translation>
    </message>
    <message>
        <source>the file is too short for an ImageList (%zu bytes)</source>
        <translation>die Datei ist zu kurz für eine Bildliste (%zu Byte)</translation>
    </message>
    <message>
        <source>the length of its list of names is negative (%d)</source>
        <translation>die Länge ihrer Namensliste ist negativ (%d)</translation>
    </message>
    <message>
        <source>the list of names runs past the end of the file (%d bytes said, %zu there)</source>
        <translation>die Namensliste reicht über das Dateiende hinaus (%d Byte angegeben, %zu vorhanden)</translation>
    </message>
    <message>
        <source>it holds %zu bytes of signatures but no picture names</source>
        <translation>sie enthält %zu Byte Signaturen, aber keine Bildnamen</translation>
    </message>
    <message>
        <source>the list ends inside picture %zu&apos;s signature</source>
        <translation>die Liste endet mitten in der Signatur von Bild %zu</translation>
    </message>
    <message>
        <source>the file cannot be opened (%s)</source>
        <translation>die Datei kann nicht geöffnet werden (%s)</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>ist keine normale Datei</translation>
    </message>
    <message>
        <source>File Count In Image List : %zu</source>
        <translation>Anzahl Dateien in der Bildliste : %zu</translation>
    </message>
    <message>
        <source>Files In ImageList : %zu</source>
        <translation>Dateien in der Bildliste : %zu</translation>
    </message>
    <message>
        <source>Vertical  Cells Count : %d</source>
        <translation>Zellen senkrecht : %d</translation>
    </message>
    <message>
        <source>Horizontal Cells Count : %d</source>
        <translation>Zellen waagerecht : %d</translation>
    </message>
    <message>
        <source>Width: %d</source>
        <translation>Breite: %d</translation>
    </message>
    <message>
        <source>Height: %d</source>
        <translation>Höhe: %d</translation>
    </message>
    <message>
        <source>Aspect ratio of Photomosaic image :%lld/100</source>
        <translation>Seitenverhältnis des Fotomosaiks :%lld/100</translation>
    </message>
    <message>
        <source>Mosaic size will be : %d x %d</source>
        <translation>Größe des Mosaiks : %d x %d</translation>
    </message>
    <message>
        <source>Disk Space Taken : %s MB</source>
        <translation>Belegter Speicherplatz : %s MB</translation>
    </message>
    <message>
        <source>Cells Count %d x %d = %lld</source>
        <translation>Zellenanzahl %d x %d = %lld</translation>
    </message>
    <message>
        <source>Cell Size %d x %d</source>
        <translation>Zellgröße %d x %d</translation>
    </message>
    <message>
        <source>PhotoMosaic Size %d x %d</source>
        <translation>Fotomosaik-Größe %d x %d</translation>
    </message>
    <message>
        <source>Your project is too big! this program supports up to 1200MB (20480 * 20480 pixels) </source>
        <translation>Ihr Projekt ist zu groß! Dieses Programm unterstützt bis zu 1200 MB (20480 * 20480 Pixel) </translation>
    </message>
    <message>
        <source>Can not create project</source>
        <translation>Projekt kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>This is not a valid project file: %s.</source>
        <translation>Dies ist keine gültige Projektdatei: %s.</translation>
    </message>
    <message>
        <source>the number of rows or columns lies outside %d to %d (it has %d rows, %d columns)</source>
        <translation>die Zahl der Zeilen oder Spalten liegt außerhalb von %d bis %d (sie hat %d Zeilen, %d Spalten)</translation>
    </message>
    <message>
        <source>the cell size lies outside %d to %d pixels (its cells are %d x %d)</source>
        <translation>die Zellgröße liegt außerhalb von %d bis %d Pixeln (ihre Zellen sind %d x %d)</translation>
    </message>
    <message>
        <source>the mosaic size does not match its cells</source>
        <translation>die Mosaikgröße passt nicht zu ihren Zellen</translation>
    </message>
    <message>
        <source>the mosaic is larger than 1200 MB</source>
        <translation>das Mosaik ist größer als 1200 MB</translation>
    </message>
    <message>
        <source>a colour offset of the source lies outside -255 to 255</source>
        <translation>eine Farbverschiebung der Quelle liegt außerhalb von -255 bis 255</translation>
    </message>
    <message>
        <source>a cell&apos;s colour offset lies outside -255 to 255</source>
        <translation>die Farbverschiebung einer Zelle liegt außerhalb von -255 bis 255</translation>
    </message>
    <message>
        <source>the file is too short for its settings</source>
        <translation>die Datei ist zu kurz für ihre Einstellungen</translation>
    </message>
    <message>
        <source>a block length is negative</source>
        <translation>eine Blocklänge ist negativ</translation>
    </message>
    <message>
        <source>the file ends before its last block</source>
        <translation>die Datei endet vor ihrem letzten Block</translation>
    </message>
    <message>
        <source>%lld pictures used at most %d times fill %lld of the %lld cells; a limit of %lld fills them all.</source>
        <translation>%lld Bilder, jedes höchstens %d-mal verwendet, füllen %lld der %lld Zellen; eine Grenze von %lld füllt alle.</translation>
    </message>
    <message>
        <source>Keeping copies %d cells apart takes %lld pictures; %lld keep them at most %d apart.</source>
        <translation>Kopien %d Zellen auseinanderzuhalten erfordert %lld Bilder; %lld halten sie höchstens %d auseinander.</translation>
    </message>
    <message>
        <source>Keeping copies %d cells apart takes %lld pictures; %lld cannot keep copies apart.</source>
        <translation>Kopien %d Zellen auseinanderzuhalten erfordert %lld Bilder; %lld können Kopien nicht auseinanderhalten.</translation>
    </message>
    <message>
        <source>the source picture</source>
        <translation>das Quellbild</translation>
    </message>
    <message>
        <source>a cell picture</source>
        <translation>ein Zellbild</translation>
    </message>
    <message>
        <source>Vertical Cell Count: %d  Horizontal Cell Count: %d</source>
        <translation>Zellen senkrecht: %d  Zellen waagerecht: %d</translation>
    </message>
    <message>
        <source>%s Used time : %lld</source>
        <translation>%s Verwendet : %lld-mal</translation>
    </message>
    <message>
        <source>Total Cell Count: %lld</source>
        <translation>Zellen insgesamt: %lld</translation>
    </message>
    <message>
        <source>Match distance: mean %.1f, worst %d (of 765)</source>
        <translation>Farbabstand: Mittel %.1f, schlechtester %d (von 765)</translation>
    </message>
    <message>
        <source>Rows: first tenth mean %.1f, last tenth mean %.1f</source>
        <translation>Zeilen: erstes Zehntel Mittel %.1f, letztes Zehntel Mittel %.1f</translation>
    </message>
    <message>
        <source>Pictures used: %lld</source>
        <translation>Verwendete Bilder: %lld</translation>
    </message>
    <message>
        <source>Closest copies: %d cells apart; %.1f %% of cells have a copy within %d</source>
        <translation>Nächste Kopien: %d Zellen auseinander; %.1f %% der Zellen haben eine Kopie im Abstand bis %d</translation>
    </message>
    <message>
        <source>Closest copies: more than %d cells apart</source>
        <translation>Nächste Kopien: mehr als %d Zellen auseinander</translation>
    </message>
    <message>
        <source>Fidelity: SSIM %.3f at %d px a cell, PSNR %.2f dB at 1 px a cell</source>
        <translation>Treue: SSIM %.3f bei %d px je Zelle, PSNR %.2f dB bei 1 px je Zelle</translation>
    </message>
    <message>
        <source>#%02X%02X%02X  red %d, green %d, blue %d: better for %d of %d cells</source>
        <translation>#%02X%02X%02X  Rot %d, Grün %d, Blau %d: besser für %d von %d Zellen</translation>
    </message>
    <message>
        <source>You do not need stats for selfmosiac</source>
        <translation>Für ein Selbstmosaik gibt es keine Statistik</translation>
    </message>
    <message>
        <source>Caution</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>The mosaic image has no cell (%d, %d)</source>
        <translation>Das Mosaikbild hat keine Zelle (%d, %d)</translation>
    </message>
    <message>
        <source>Cell %d, %d</source>
        <translation>Zelle %d, %d</translation>
    </message>
    <message>
        <source>The cell colours (%dx%d) do not cover %d x %d cells</source>
        <translation>Die Zellfarben (%dx%d) decken nicht %d x %d Zellen ab</translation>
    </message>
    <message>
        <source>Cannot place %d x %d cells</source>
        <translation>%d x %d Zellen können nicht platziert werden</translation>
    </message>
    <message>
        <source>There is no source image for the self-mosaic cells</source>
        <translation>Für die Zellen des Selbstmosaiks gibt es kein Quellbild</translation>
    </message>
    <message>
        <source>Cannot draw %d x %d cells of %d x %d pixels</source>
        <translation>%d x %d Zellen zu %d x %d Pixeln können nicht gezeichnet werden</translation>
    </message>
    <message>
        <source>The mosaic image (%dx%d) cannot hold rows %d to %d of %d pixels</source>
        <translation>Das Mosaikbild (%dx%d) kann die Zeilen %d bis %d von %d Pixeln nicht aufnehmen</translation>
    </message>
    <message>
        <source>Photomosaic created success!</source>
        <translation>Das Fotomosaik wurde erstellt!</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Out of memory while drawing the mosaic</source>
        <translation>Beim Zeichnen des Mosaiks reichte der Arbeitsspeicher nicht</translation>
    </message>
    <message>
        <source>The mosaic could not be drawn</source>
        <translation>Das Mosaik konnte nicht gezeichnet werden</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>sie existiert nicht</translation>
    </message>
    <message>
        <source>is a folder, not a picture</source>
        <translation>ist ein Ordner, kein Bild</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine normale Datei</translation>
    </message>
    <message>
        <source>pictures of this kind are not read</source>
        <translation>Bilder dieser Art werden nicht gelesen</translation>
    </message>
    <message>
        <source>the picture has no pixels</source>
        <translation>das Bild hat keine Pixel</translation>
    </message>
    <message>
        <source>More rows than the picture has were written to %s</source>
        <translation>In %s wurden mehr Zeilen geschrieben, als das Bild hat</translation>
    </message>
    <message>
        <source>%s is missing rows</source>
        <translation>In %s fehlen Zeilen</translation>
    </message>
    <message>
        <source>Cannot create file %s (%s)</source>
        <translation>Datei %s kann nicht erstellt werden (%s)</translation>
    </message>
    <message>
        <source>Cannot create file %s: .%s is not a kind of picture this program writes (BMP, PNG, JPEG or TIFF)</source>
        <translation>Datei %s kann nicht erstellt werden: .%s ist keine Bildart, die dieses Programm schreibt (BMP, PNG, JPEG oder TIFF)</translation>
    </message>
    <message>
        <source>A %s file cannot hold a picture of %lld x %lld pixels (%s)</source>
        <translation>Eine %s-Datei kann kein Bild von %lld x %lld Pixeln aufnehmen (%s)</translation>
    </message>
    <message>
        <source>A BMP file holds at most 4 GB; %lld x %lld pixels need more (%s)</source>
        <translation>Eine BMP-Datei fasst höchstens 4 GB; %lld x %lld Pixel brauchen mehr (%s)</translation>
    </message>
    <message>
        <source>A JPEG file holds at most %d pixels a side; %lld x %lld is larger (%s)</source>
        <translation>Eine JPEG-Datei fasst höchstens %d Pixel je Seite; %lld x %lld ist größer (%s)</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>ein Teil des Pfades ist kein Ordner</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>der Name ist zu lang</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <source>the write did not complete</source>
        <translation>das Schreiben wurde nicht abgeschlossen</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the disk quota is used up</source>
        <translation>das Speicherkontingent ist aufgebraucht</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>das Dateisystem ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>the file is too large for the file system</source>
        <translation>die Datei ist zu groß für das Dateisystem</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the picture is %lld × %lld pixels, more than the %lld megapixels a picture may have</source>
        <translation>das Bild hat %lld × %lld Pixel, mehr als die %lld Megapixel, die ein Bild haben darf</translation>
    </message>
    <message>
        <source>the picture is %lld × %lld pixels, more than a file of %llu bytes can hold</source>
        <translation>das Bild hat %lld × %lld Pixel, mehr als eine Datei von %llu Byte enthalten kann</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Fehler beim Lesen</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Fehler beim Schreiben</translation>
    </message>
    <message>
        <source>Cannot open file %s</source>
        <translation>Datei %s kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot create file %s</source>
        <translation>Datei %s kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>Bitmap image is not valid</source>
        <translation>Das Bitmap-Bild ist ungültig</translation>
    </message>
    <message>
        <source>DIB is invalid</source>
        <translation>Das DIB ist ungültig</translation>
    </message>
    <message>
        <source>%s cannot be made</source>
        <translation>%s kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Unknown picture file extension (.%s)</source>
        <translation>Unbekannte Bilddatei-Endung (.%s)</translation>
    </message>
    <message>
        <source>JPEG error #%d</source>
        <translation>JPEG-Fehler #%d</translation>
    </message>
    <message>
        <source>Index of the scanning line exceeded the range. (%d)</source>
        <translation>Der Index der Bildzeile liegt außerhalb des Bereichs. (%d)</translation>
    </message>
    <message>
        <source>Bitcount in invalid (%d)</source>
        <translation>Die Farbtiefe ist ungültig (%d)</translation>
    </message>
    <message>
        <source>PixelFormat in invalid</source>
        <translation>Das Pixelformat ist ungültig</translation>
    </message>
    <message>
        <source>Cannot assign a %s to a %s</source>
        <translation>Ein %s kann keinem %s zugewiesen werden</translation>
    </message>
    <message>
        <source>List index out of bounds (%d)</source>
        <translation>Listenindex außerhalb des Bereichs (%d)</translation>
    </message>
    <message>
        <source>&apos;%s&apos; is not a valid floating point value</source>
        <translation>&apos;%s&apos; ist keine gültige Gleitkommazahl</translation>
    </message>
    <message>
        <source>Cannot create file %s (%s): it is the same file as %s (%s)</source>
        <translation>Datei %s kann nicht erstellt werden (%s): Es ist dieselbe Datei wie %s (%s)</translation>
    </message>
    <message>
        <source>%s is not a folder</source>
        <translation>%s ist kein Ordner</translation>
    </message>
    <message>
        <source>the folder %s cannot be written</source>
        <translation>in den Ordner %s kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>it needs %s and the disk has %s free</source>
        <translation>sie braucht %s und der Datenträger hat %s frei</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Export Cell List</source>
        <translation>Zellenliste exportieren</translation>
    </message>
    <message>
        <source>Comma-Separated Values|*.csv</source>
        <translation>Kommagetrennte Werte|*.csv</translation>
    </message>
    <message>
        <source>There is no placed mosaic to export yet.</source>
        <translation>Es gibt noch kein platziertes Mosaik zum Exportieren.</translation>
    </message>
    <message>
        <source>Writing the web page…</source>
        <translation>Die Webseite wird geschrieben…</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Web Page Progress</source>
        <translation>Fortschritt der Webseite</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message>
        <source>The web page was written to %1.</source>
        <translation>Die Webseite wurde nach %1 geschrieben.</translation>
    </message>
    <message>
        <source>The web page was stopped; nothing of it was kept.</source>
        <translation>Die Webseite wurde angehalten; nichts davon wurde behalten.</translation>
    </message>
    <message>
        <source>Export Web Page</source>
        <translation>Webseite exportieren</translation>
    </message>
    <message>
        <source>There is no finished mosaic to export yet.</source>
        <translation>Es gibt noch kein fertiges Mosaik zum Exportieren.</translation>
    </message>
</context>
<context>
    <name>tsx::CellEditor</name>
    <message>
        <source>Not while the mosaic is being drawn</source>
        <translation>Nicht, während das Mosaik gezeichnet wird</translation>
    </message>
    <message>
        <source>Not while changed cells are being drawn</source>
        <translation>Nicht, während geänderte Zellen gezeichnet werden</translation>
    </message>
    <message>
        <source>Make or load a mosaic first</source>
        <translation>Erstellen oder laden Sie zuerst ein Mosaik</translation>
    </message>
    <message>
        <source>Every cell of a self mosaic shows the source picture</source>
        <translation>Jede Zelle eines Selbstmosaiks zeigt das Quellbild</translation>
    </message>
    <message>
        <source>Select a cell first</source>
        <translation>Wählen Sie zuerst eine Zelle aus</translation>
    </message>
    <message>
        <source>Cell Under the Mouse</source>
        <translation>Zelle unter dem Mauszeiger</translation>
    </message>
    <message>
        <source>&amp;Next Candidate</source>
        <translation>&amp;Nächster Kandidat</translation>
    </message>
    <message>
        <source>C&amp;hoose Picture…</source>
        <translation>Bild a&amp;uswählen…</translation>
    </message>
    <message>
        <source>&amp;Lock</source>
        <translation>&amp;Sperren</translation>
    </message>
    <message>
        <source>U&amp;nlock</source>
        <translation>&amp;Entsperren</translation>
    </message>
    <message>
        <source>&amp;Exclude Picture</source>
        <translation>Bild &amp;ausschließen</translation>
    </message>
    <message>
        <source>&amp;Re-place Unlocked Cells</source>
        <translation>Nicht gesperrte Zellen neu &amp;platzieren</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Re&amp;do</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>%1 %2%</source>
        <translation>%1 %2 %</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Cell %1, %2</source>
        <translation>Zelle %1, %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: picture %2 is not in the ImageList</source>
        <translation>%1: Bild %2 ist nicht in der Bildliste</translation>
    </message>
    <message>
        <source>%1, distance %2</source>
        <translation>%1, Abstand %2</translation>
    </message>
    <message>
        <source>%1, locked</source>
        <translation>%1, gesperrt</translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>Show the next of the nearest pictures the rules allow in the selected cells</source>
        <translation>In den ausgewählten Zellen das nächste der passendsten Bilder zeigen, die die Regeln erlauben</translation>
    </message>
    <message>
        <source>Put a picture of the ImageList into the selected cells</source>
        <translation>Ein Bild der Bildliste in die ausgewählten Zellen setzen</translation>
    </message>
    <message>
        <source>The selected cells are locked</source>
        <translation>Die ausgewählten Zellen sind gesperrt</translation>
    </message>
    <message>
        <source>Keep the selected cells as they are when cells are placed again</source>
        <translation>Die ausgewählten Zellen beibehalten, wenn Zellen neu platziert werden</translation>
    </message>
    <message>
        <source>No selected cell is locked</source>
        <translation>Keine ausgewählte Zelle ist gesperrt</translation>
    </message>
    <message>
        <source>Let the selected cells be placed again</source>
        <translation>Die ausgewählten Zellen wieder neu platzieren lassen</translation>
    </message>
    <message>
        <source>Take the selected cells&apos; pictures out of every unlocked cell and place those cells again</source>
        <translation>Die Bilder der ausgewählten Zellen aus allen nicht gesperrten Zellen nehmen und diese Zellen neu platzieren</translation>
    </message>
    <message>
        <source>Place every unlocked cell again, keeping the locked ones and the rules</source>
        <translation>Alle nicht gesperrten Zellen neu platzieren; gesperrte Zellen und Regeln bleiben</translation>
    </message>
    <message>
        <source>Nothing to undo</source>
        <translation>Nichts rückgängig zu machen</translation>
    </message>
    <message>
        <source>Undo the last change to the cells</source>
        <translation>Die letzte Änderung an den Zellen rückgängig machen</translation>
    </message>
    <message>
        <source>Nothing to redo</source>
        <translation>Nichts zu wiederholen</translation>
    </message>
    <message>
        <source>Redo the change last undone</source>
        <translation>Die zuletzt rückgängig gemachte Änderung wiederholen</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>Rückgängig: %1</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Wiederholen: %1</translation>
    </message>
    <message>
        <source>The selected cells have no other candidate</source>
        <translation>Für die ausgewählten Zellen gibt es keinen weiteren Kandidaten</translation>
    </message>
    <message>
        <source>Next Candidate</source>
        <translation>Nächster Kandidat</translation>
    </message>
    <message>
        <source>Choose Picture</source>
        <translation>Bild auswählen</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>A copy of this picture stands within %1 cells of %2 of the chosen cells, closer than this mosaic keeps copies apart. The picture stays as chosen.</source>
        <translation>Eine Kopie dieses Bildes steht weniger als %1 Zellen von %2 der gewählten Zellen entfernt, näher, als dieses Mosaik Kopien auseinanderhält. Das Bild bleibt wie gewählt.</translation>
    </message>
    <message>
        <source>Caution</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Exclude Picture</source>
        <translation>Bild ausschließen</translation>
    </message>
    <message>
        <source>Re-place Unlocked Cells</source>
        <translation>Nicht gesperrte Zellen neu platzieren</translation>
    </message>
    <message>
        <source>%1: drawing the changed cells…</source>
        <translation>%1: Die geänderten Zellen werden gezeichnet…</translation>
    </message>
    <message>
        <source>Out of memory while drawing the changed cells</source>
        <translation>Beim Zeichnen der geänderten Zellen reichte der Arbeitsspeicher nicht</translation>
    </message>
    <message>
        <source>Nothing changed</source>
        <translation>Nichts geändert</translation>
    </message>
    <message>
        <source>These cells were left as they were:</source>
        <translation>Diese Zellen blieben unverändert:</translation>
    </message>
    <message>
        <source>(and %1 more)</source>
        <translation>(und %1 weitere)</translation>
    </message>
</context>
<context>
    <name>tsx::CellPanel</name>
    <message>
        <source>Cell</source>
        <translation>Zelle</translation>
    </message>
    <message>
        <source>Cell Picture</source>
        <translation>Zellbild</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <source>Cell Colour</source>
        <translation>Zellfarbe</translation>
    </message>
    <message>
        <source>Cell Colour:</source>
        <translation>Zellfarbe:</translation>
    </message>
    <message>
        <source>Distance</source>
        <translation>Abstand</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 (locked)</source>
        <translation>%1 (gesperrt)</translation>
    </message>
    <message>
        <source>%1 - %2 cells selected</source>
        <translation>%1 – %2 Zellen ausgewählt</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>(unknown)</source>
        <translation>(unbekannt)</translation>
    </message>
</context>
<context>
    <name>tsx::Dialogs</name>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>tsx::MatchErrorLegend</name>
    <message>
        <source>Match Error Legend</source>
        <translation>Legende der Farbabweichung</translation>
    </message>
    <message>
        <source>Match distance, 0 to %1</source>
        <translation>Farbabstand, 0 bis %1</translation>
    </message>
    <message>
        <source>Match error</source>
        <translation>Farbabweichung</translation>
    </message>
</context>
<context>
    <name>tsx::PicturePreview</name>
    <message>
        <source>(None)</source>
        <translation>(Keins)</translation>
    </message>
</context>
<context>
    <name>tsx::PlacementPreview</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Placement Preview</source>
        <translation>Vorschau der Platzierung</translation>
    </message>
    <message>
        <source>Preview Picture</source>
        <translation>Vorschaubild</translation>
    </message>
    <message>
        <source>Preview Note</source>
        <translation>Hinweis zur Vorschau</translation>
    </message>
    <message>
        <source>Matching detail: %1 of %2 pictures</source>
        <translation>Details werden verglichen: %1 von %2 Bildern</translation>
    </message>
    <message>
        <source>No preview: %1</source>
        <translation>Keine Vorschau: %1</translation>
    </message>
    <message>
        <source>Placing…</source>
        <translation>Wird platziert…</translation>
    </message>
    <message>
        <source>The middle %1 × %2 cells, placed on their own; the whole mosaic of %3 × %4 cells is placed at Finish and may differ here.</source>
        <translation>Die mittleren %1 × %2 Zellen, für sich platziert; das ganze Mosaik aus %3 × %4 Zellen wird bei „Fertigstellen“ platziert und kann hier abweichen.</translation>
    </message>
    <message>
        <source>%1 × %2 cells, as Finish will place them.</source>
        <translation>%1 × %2 Zellen, so wie „Fertigstellen“ sie platziert.</translation>
    </message>
</context>
<context>
    <name>tsx::ProjectFile</name>
    <message>
        <source>Save PhotoMosaic Project File</source>
        <translation>Fotomosaik-Projektdatei speichern</translation>
    </message>
    <message>
        <source>Open PhotoMosaic Project File</source>
        <translation>Fotomosaik-Projektdatei öffnen</translation>
    </message>
    <message>
        <source>Mosaic Project File|*.TSX</source>
        <translation>Mosaik-Projektdatei|*.TSX</translation>
    </message>
    <message>
        <source>This project fills every cell with the source image. Choose a source image in the wizard first, then load the project again.</source>
        <translation>Dieses Projekt füllt jede Zelle mit dem Quellbild. Wählen Sie zuerst im Assistenten ein Quellbild und laden Sie das Projekt dann erneut.</translation>
    </message>
</context>
<context>
    <name>tsx::SaveImage</name>
    <message>
        <source>Save Image</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>24-bit Bitmap|*.bmp;*.dib|PNG Image|*.png|JPEG Image|*.jpg;*.jpeg|TIFF Image|*.tif;*.tiff</source>
        <translation>24-Bit-Bitmap|*.bmp;*.dib|PNG-Bild|*.png|JPEG-Bild|*.jpg;*.jpeg|TIFF-Bild|*.tif;*.tiff</translation>
    </message>
</context>
<context>
    <name>tsx::SaveImageOptionsDialog</name>
    <message>
        <source>JPEG Options</source>
        <translation>JPEG-Optionen</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>&amp;Quality:</source>
        <translation>&amp;Qualität:</translation>
    </message>
    <message>
        <source>&amp;Smaller File, Colour at Half Resolution</source>
        <translation>&amp;Kleinere Datei, Farbe in halber Auflösung</translation>
    </message>
    <message>
        <source>Colour at Half Resolution</source>
        <translation>Farbe in halber Auflösung</translation>
    </message>
    <message>
        <source>TIFF Options</source>
        <translation>TIFF-Optionen</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source> dpi</source>
        <translation> dpi</translation>
    </message>
    <message>
        <source>&amp;Resolution:</source>
        <translation>&amp;Auflösung:</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Komprimierung</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Deflate</source>
        <translation>Deflate</translation>
    </message>
    <message>
        <source>LZW</source>
        <translation>LZW</translation>
    </message>
    <message>
        <source>&amp;Compression:</source>
        <translation>K&amp;omprimierung:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>tsx::TForm1</name>
    <message>
        <source>Tesserix %1</source>
        <translation>Tesserix %1</translation>
    </message>
    <message>
        <source>Create New Photomosaic</source>
        <translation>Neues Fotomosaik erstellen</translation>
    </message>
    <message>
        <source>Save current project</source>
        <translation>Aktuelles Projekt speichern</translation>
    </message>
    <message>
        <source>Load project</source>
        <translation>Projekt laden</translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation>Alles leeren</translation>
    </message>
    <message>
        <source>Save photomosaic image</source>
        <translation>Fotomosaik-Bild speichern</translation>
    </message>
    <message>
        <source>Print Image</source>
        <translation>Bild drucken</translation>
    </message>
    <message>
        <source>Stats</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Stop Rendering (Esc)</source>
        <translation>Zeichnen anhalten (Esc)</translation>
    </message>
    <message>
        <source>Stop Rendering</source>
        <translation>Zeichnen anhalten</translation>
    </message>
    <message>
        <source>Progress :</source>
        <translation>Fortschritt :</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Create &amp;New Mosaic</source>
        <translation>&amp;Neues Mosaik erstellen</translation>
    </message>
    <message>
        <source>&amp;Load Mosaic File</source>
        <translation>Mosaikdatei &amp;laden</translation>
    </message>
    <message>
        <source>&amp;Save Mosaic File</source>
        <translation>Mosaikdatei &amp;speichern</translation>
    </message>
    <message>
        <source>S&amp;ave Image to...</source>
        <translation>B&amp;ild speichern unter...</translation>
    </message>
    <message>
        <source>Export Cell &amp;List…</source>
        <translation>&amp;Zellenliste exportieren…</translation>
    </message>
    <message>
        <source>Save each cell&apos;s place, picture, distance, flips and lock as a spreadsheet</source>
        <translation>Platz, Bild, Abstand, Spiegelungen und Sperre jeder Zelle als Tabelle speichern</translation>
    </message>
    <message>
        <source>&amp;Clear All</source>
        <translation>&amp;Alles leeren</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Match Error</source>
        <translation>Farbabweichung</translation>
    </message>
    <message>
        <source>Shade every cell by how far its picture is from its colour</source>
        <translation>Jede Zelle danach schattieren, wie weit ihr Bild von ihrer Farbe abweicht</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Drucken</translation>
    </message>
    <message>
        <source>&amp;Stats</source>
        <translation>&amp;Statistik</translation>
    </message>
    <message>
        <source>Missing Colours...</source>
        <translation>Fehlende Farben...</translation>
    </message>
    <message>
        <source>S&amp;top Rendering</source>
        <translation>Zeichnen &amp;anhalten</translation>
    </message>
    <message>
        <source>Stop the render, keeping the cells drawn so far</source>
        <translation>Das Zeichnen anhalten; die bisher gezeichneten Zellen bleiben</translation>
    </message>
    <message>
        <source>Cells 0 x 0</source>
        <translation>Zellen 0 x 0</translation>
    </message>
    <message>
        <source>Cell Size 0 x 0</source>
        <translation>Zellgröße 0 x 0</translation>
    </message>
    <message>
        <source>PhotoMosaic Size 0 x 0</source>
        <translation>Fotomosaik-Größe 0 x 0</translation>
    </message>
    <message>
        <source>Files in ImageList : 0</source>
        <translation>Dateien in der Bildliste : 0</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message>
        <source>Rendering stopped: %1 of %2 rows of cells drawn</source>
        <translation>Zeichnen angehalten: %1 von %2 Zellenzeilen gezeichnet</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Zoom of the mosaic view; at 100%, each mosaic pixel covers one screen pixel</source>
        <translation>Zoom der Mosaikansicht; bei 100 % belegt jedes Mosaikpixel ein Bildschirmpixel</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Zule&amp;tzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Clear Menu</source>
        <translation>Liste &amp;leeren</translation>
    </message>
    <message>
        <source>Export &amp;Web Page…</source>
        <translation>&amp;Webseite exportieren…</translation>
    </message>
    <message>
        <source>Write a zoomable page of the mosaic that names each cell&apos;s picture</source>
        <translation>Eine zoombare Seite des Mosaiks schreiben, die das Bild jeder Zelle nennt</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Show the mosaic larger</source>
        <translation>Das Mosaik größer zeigen</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>Show the mosaic smaller</source>
        <translation>Das Mosaik kleiner zeigen</translation>
    </message>
    <message>
        <source>&amp;Fit to Window</source>
        <translation>An &amp;Fenster anpassen</translation>
    </message>
    <message>
        <source>Show the whole mosaic in the window, following its size</source>
        <translation>Das ganze Mosaik im Fenster zeigen, seiner Größe folgend</translation>
    </message>
    <message>
        <source>&amp;Actual Size</source>
        <translation>&amp;Originalgröße</translation>
    </message>
    <message>
        <source>Show one mosaic pixel on each screen pixel</source>
        <translation>Ein Mosaikpixel auf jedem Bildschirmpixel zeigen</translation>
    </message>
</context>
<context>
    <name>tsx::TForm3</name>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
</context>
<context>
    <name>tsx::TForm4</name>
    <message>
        <source>About Tesserix %1</source>
        <translation>Über Tesserix %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Photomosaic builder</source>
        <translation>Fotomosaik-Programm</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tesserix</source>
        <translation>Tesserix</translation>
    </message>
</context>
<context>
    <name>tsx::TForm7</name>
    <message>
        <source>Image File Usage Statistic</source>
        <translation>Statistik der Bildverwendung</translation>
    </message>
    <message>
        <source>Match Figures</source>
        <translation>Kennzahlen der Übereinstimmung</translation>
    </message>
    <message>
        <source>Start Stats</source>
        <translation>Statistik erstellen</translation>
    </message>
    <message>
        <source>Save Text File</source>
        <translation>Textdatei speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>tsx::TFormnew</name>
    <message>
        <source>Tesserix  ----  Load Main Image</source>
        <translation>Tesserix  ----  Hauptbild laden</translation>
    </message>
    <message>
        <source>Tesserix ---- Loading Main Image</source>
        <translation>Tesserix ---- Hauptbild wird geladen</translation>
    </message>
    <message>
        <source>Tesserix ---- Photo Mosaic Size Setup</source>
        <translation>Tesserix ---- Größe des Fotomosaiks</translation>
    </message>
    <message>
        <source>Tesserix ---- Load Images For Cells</source>
        <translation>Tesserix ---- Bilder für die Zellen laden</translation>
    </message>
    <message>
        <source>Tesserix ---- Mosaic Creation Setup </source>
        <translation>Tesserix ---- Einstellungen zum Erstellen des Mosaiks </translation>
    </message>
    <message>
        <source>All Image File|*.dib;*.gif;*.pcx;*.pic;*.tga;*.tif;*.tiff;*.jpg;*.jpeg;*.bmp;|CompuServe images (*.gif)|*.gif|ZSoft PCX images (*.pcx)|*.pcx|Autodesk images (*.pic)|*.pic|Truevision images (*.tga)|*.tga|TIFF images (*.tif)|*.tif|TIFF images (*.tiff)|*.tiff|Device Independent Bitmap (*.dib)|*.dib|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Windows Bitmaps (*.bmp)|*.bmp|Photo images|*.png;*.webp;*.heic;*.heif;*.avif|PNG images (*.png)|*.png|WebP images (*.webp)|*.webp|HEIF images (*.heic)|*.heic|HEIF images (*.heif)|*.heif|AVIF images (*.avif)|*.avif</source>
        <translation>Alle Bilddateien|*.dib;*.gif;*.pcx;*.pic;*.tga;*.tif;*.tiff;*.jpg;*.jpeg;*.bmp;|CompuServe-Bilder (*.gif)|*.gif|ZSoft-PCX-Bilder (*.pcx)|*.pcx|Autodesk-Bilder (*.pic)|*.pic|Truevision-Bilder (*.tga)|*.tga|TIFF-Bilder (*.tif)|*.tif|TIFF-Bilder (*.tiff)|*.tiff|Geräteunabhängige Bitmap (*.dib)|*.dib|JPEG-Bilddatei (*.jpg)|*.jpg|JPEG-Bilddatei (*.jpeg)|*.jpeg|Windows-Bitmaps (*.bmp)|*.bmp|Fotos|*.png;*.webp;*.heic;*.heif;*.avif|PNG-Bilder (*.png)|*.png|WebP-Bilder (*.webp)|*.webp|HEIF-Bilder (*.heic)|*.heic|HEIF-Bilder (*.heif)|*.heif|AVIF-Bilder (*.avif)|*.avif</translation>
    </message>
    <message>
        <source>You should load more than 10 pictures, or you can only use selfmosaic mode.</source>
        <translation>Laden Sie mehr als 10 Bilder, sonst ist nur der Selbstmosaik-Modus möglich.</translation>
    </message>
    <message>
        <source>Caution</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Source Image</source>
        <translation>Quellbild</translation>
    </message>
    <message>
        <source>Orginal Size:</source>
        <translation>Originalgröße:</translation>
    </message>
    <message>
        <source>Width: 0</source>
        <translation>Breite: 0</translation>
    </message>
    <message>
        <source>Height: 0</source>
        <translation>Höhe: 0</translation>
    </message>
    <message>
        <source>RGB Adjust</source>
        <translation>RGB-Anpassung</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>Monochrome Mode </source>
        <translation>Einfarbiger Modus </translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Next Step</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Cells Count</source>
        <translation>Zellenanzahl</translation>
    </message>
    <message>
        <source>Vertical  Cells Count : 32</source>
        <translation>Zellen senkrecht : 32</translation>
    </message>
    <message>
        <source>Horizontal Cells Count : 32</source>
        <translation>Zellen waagerecht : 32</translation>
    </message>
    <message>
        <source>Cell Size</source>
        <translation>Zellgröße</translation>
    </message>
    <message>
        <source>Width: 48</source>
        <translation>Breite: 48</translation>
    </message>
    <message>
        <source>Height: 48</source>
        <translation>Höhe: 48</translation>
    </message>
    <message>
        <source>Aspect ratio of source image  : unknown</source>
        <translation>Seitenverhältnis des Quellbildes  : unbekannt</translation>
    </message>
    <message>
        <source>Aspect ratio of  Photomosaic image 100/100</source>
        <translation>Seitenverhältnis des  Fotomosaiks 100/100</translation>
    </message>
    <message>
        <source>Mosaic size will be : 1024 x 1024</source>
        <translation>Größe des Mosaiks : 1024 x 1024</translation>
    </message>
    <message>
        <source>Disk Space Taken : 6.7 MB</source>
        <translation>Belegter Speicherplatz : 6,7 MB</translation>
    </message>
    <message>
        <source>Back Step</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>File Count In Image List : 0</source>
        <translation>Anzahl Dateien in der Bildliste : 0</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Load Cell Images</source>
        <translation>Zellbilder laden</translation>
    </message>
    <message>
        <source>Load From ImageList</source>
        <translation>Aus Bildliste laden</translation>
    </message>
    <message>
        <source>Save ImageList</source>
        <translation>Bildliste speichern</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterordner einbeziehen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Self Mosaic Mode  (use the source image itself as the cell image)</source>
        <translation>Selbstmosaik-Modus  (das Quellbild selbst als Zellbild verwenden)</translation>
    </message>
    <message>
        <source>Monochrome Mode  (Cell image will be conversed to single color) </source>
        <translation>Einfarbiger Modus  (Zellbilder werden in eine einzige Farbe umgewandelt) </translation>
    </message>
    <message>
        <source>Mirror</source>
        <translation>Spiegeln</translation>
    </message>
    <message>
        <source>Allow vertical flip</source>
        <translation>Senkrechtes Spiegeln erlauben</translation>
    </message>
    <message>
        <source>Allow horizontal flip</source>
        <translation>Waagerechtes Spiegeln erlauben</translation>
    </message>
    <message>
        <source>Advance Mode</source>
        <translation>Erweiterter Modus</translation>
    </message>
    <message>
        <source>Insure all loaded images will be used at least once.</source>
        <translation>Jedes geladene Bild mindestens einmal verwenden.</translation>
    </message>
    <message>
        <source>Cell image repetition will not be higher than</source>
        <translation>Ein Zellbild höchstens so oft wiederholen:</translation>
    </message>
    <message>
        <source>Never put a image close to itself.</source>
        <translation>Ein Bild nie nahe neben sich selbst setzen.</translation>
    </message>
    <message>
        <source>If cell image&apos;s orginal aspect ratio is different from cell size :</source>
        <translation>Wenn das Seitenverhältnis eines Zellbildes von der Zellgröße abweicht :</translation>
    </message>
    <message>
        <source>Cut the edge</source>
        <translation>Rand abschneiden</translation>
    </message>
    <message>
        <source>Stretch the image</source>
        <translation>Bild strecken</translation>
    </message>
    <message>
        <source>Turn off Color Enhancement </source>
        <translation>Farbverbesserung ausschalten </translation>
    </message>
    <message>
        <source>Match detail</source>
        <translation>Details vergleichen</translation>
    </message>
    <message>
        <source>Match Detail</source>
        <translation>Details vergleichen</translation>
    </message>
    <message>
        <source>Compare a grid of colours in every cell, not one mean colour</source>
        <translation>In jeder Zelle ein Raster von Farben vergleichen statt einer mittleren Farbe</translation>
    </message>
    <message>
        <source>Detail Grid</source>
        <translation>Detailraster</translation>
    </message>
    <message>
        <source>%1 × %1</source>
        <translation>%1 × %1</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Platzierung</translation>
    </message>
    <message>
        <source>Reading order</source>
        <translation>Lesereihenfolge</translation>
    </message>
    <message>
        <source>Reading Order Placement</source>
        <translation>Platzierung in Lesereihenfolge</translation>
    </message>
    <message>
        <source>Choose the cells one at a time, row by row from the top</source>
        <translation>Die Zellen einzeln wählen, Zeile für Zeile von oben</translation>
    </message>
    <message>
        <source>Best overall</source>
        <translation>Insgesamt am besten</translation>
    </message>
    <message>
        <source>Best Overall Placement</source>
        <translation>Insgesamt beste Platzierung</translation>
    </message>
    <message>
        <source>Choose all cells together, for the least total colour difference</source>
        <translation>Alle Zellen gemeinsam wählen, für den kleinsten gesamten Farbunterschied</translation>
    </message>
    <message>
        <source>Keep copies at least</source>
        <translation>Kopien mindestens</translation>
    </message>
    <message>
        <source>Keep Copies Apart</source>
        <translation>Kopien auseinanderhalten</translation>
    </message>
    <message>
        <source>Copy Distance in Cells</source>
        <translation>Kopienabstand in Zellen</translation>
    </message>
    <message>
        <source>cells apart</source>
        <translation>Zellen auseinander</translation>
    </message>
    <message>
        <source>Randomize Level: 5</source>
        <translation>Zufallsstufe: 5</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Height: %1</source>
        <translation>Höhe: %1</translation>
    </message>
    <message>
        <source>Width: %1</source>
        <translation>Breite: %1</translation>
    </message>
    <message>
        <source>Aspect ratio of source image :%1/100</source>
        <translation>Seitenverhältnis des Quellbildes :%1/100</translation>
    </message>
    <message>
        <source>Aspect ratio of source image : unknown</source>
        <translation>Seitenverhältnis des Quellbildes : unbekannt</translation>
    </message>
    <message>
        <source>Randomize Range : %1</source>
        <translation>Zufallsbereich : %1</translation>
    </message>
    <message>
        <source>Place the cells anyway?</source>
        <translation>Die Zellen trotzdem platzieren?</translation>
    </message>
    <message>
        <source>ImageList File|*.iml</source>
        <translation>Bildlisten-Datei|*.iml</translation>
    </message>
    <message>
        <source>Loading pictures...</source>
        <translation>Bilder werden geladen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Loading pictures %1 / %2</source>
        <translation>Bilder werden geladen %1 / %2</translation>
    </message>
    <message>
        <source>Load ImageList</source>
        <translation>Bildliste laden</translation>
    </message>
    <message>
        <source>Self Mosaic Mode</source>
        <translation>Selbstmosaik</translation>
    </message>
    <message>
        <source>Monochrome Mode</source>
        <translation>Einfarbig</translation>
    </message>
    <message>
        <source>Allow Vertical Flip</source>
        <translation>Vertikal spiegeln erlauben</translation>
    </message>
    <message>
        <source>Allow Horizontal Flip</source>
        <translation>Horizontal spiegeln erlauben</translation>
    </message>
    <message>
        <source>Use Every Picture</source>
        <translation>Jedes Bild verwenden</translation>
    </message>
    <message>
        <source>Limit Repetition</source>
        <translation>Wiederholung begrenzen</translation>
    </message>
    <message>
        <source>Repetition Limit</source>
        <translation>Wiederholungsgrenze</translation>
    </message>
    <message>
        <source>Never Beside Itself</source>
        <translation>Nie neben sich selbst</translation>
    </message>
    <message>
        <source>Cut the Edge</source>
        <translation>Rand abschneiden</translation>
    </message>
    <message>
        <source>Stretch the Image</source>
        <translation>Bild strecken</translation>
    </message>
    <message>
        <source>Colour Enhancement Off</source>
        <translation>Farbverbesserung aus</translation>
    </message>
    <message>
        <source>Randomize Level</source>
        <translation>Zufallsstufe</translation>
    </message>
</context>
<context>
    <name>tsx::TMissingColours</name>
    <message>
        <source>Missing Colours</source>
        <translation>Fehlende Farben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>A self mosaic draws every cell from the source picture.</source>
        <translation>Ein Selbstmosaik zeichnet jede Zelle aus dem Quellbild.</translation>
    </message>
    <message>
        <source>No colour is missing: every cell has a close picture.</source>
        <translation>Es fehlt keine Farbe: Zu jeder Zelle gibt es ein nahes Bild.</translation>
    </message>
    <message>
        <source>Add pictures of these colours to serve the worst cells better:</source>
        <translation>Fügen Sie Bilder in diesen Farben hinzu, um die schlechtesten Zellen besser zu füllen:</translation>
    </message>
</context>
<context>
    <name>tsx::TPrintform</name>
    <message>
        <source>Printer Setup</source>
        <translation>Druckereinrichtung</translation>
    </message>
    <message>
        <source>Margins (inches)</source>
        <translation>Ränder (Zoll)</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>Portait</source>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Image Size and Quality</source>
        <translation>Bildgröße und Qualität</translation>
    </message>
    <message>
        <source>Best </source>
        <translation>Beste </translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Fast Normal</source>
        <translation>Schnell normal</translation>
    </message>
    <message>
        <source>Fast DRAFT</source>
        <translation>Entwurf (schnell)</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Printer Quality</source>
        <translation>Druckqualität</translation>
    </message>
    <message>
        <source>Printer Resolution :</source>
        <translation>Druckerauflösung :</translation>
    </message>
    <message>
        <source>Image Resolution (dpi)</source>
        <translation>Bildauflösung (dpi)</translation>
    </message>
    <message>
        <source>Output picture size (inches)</source>
        <translation>Größe des gedruckten Bildes (Zoll)</translation>
    </message>
    <message>
        <source>Printed Cell Size (inches)</source>
        <translation>Gedruckte Zellgröße (Zoll)</translation>
    </message>
    <message>
        <source>Poster</source>
        <translation>Poster</translation>
    </message>
    <message>
        <source>Pages Across</source>
        <translation>Seiten waagerecht</translation>
    </message>
    <message>
        <source>Pages Down</source>
        <translation>Seiten senkrecht</translation>
    </message>
    <message>
        <source>Overlap (mm)</source>
        <translation>Überlappung (mm)</translation>
    </message>
    <message>
        <source>Cut Marks</source>
        <translation>Schnittmarken</translation>
    </message>
    <message>
        <source>Index Page</source>
        <translation>Übersichtsseite</translation>
    </message>
    <message>
        <source>Each Page (inches)</source>
        <translation>Jede Seite (Zoll)</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The printer %1 cannot start a print job</source>
        <translation>Der Drucker %1 kann keinen Druckauftrag beginnen</translation>
    </message>
    <message>
        <source>The page could not be printed</source>
        <translation>Die Seite konnte nicht gedruckt werden</translation>
    </message>
    <message>
        <source>Page %1 of %2: row %3, column %4</source>
        <translation>Seite %1 von %2: Zeile %3, Spalte %4</translation>
    </message>
    <message>
        <source>Poster of %1 × %2 pages, %3 × %4 inches</source>
        <translation>Poster aus %1 × %2 Seiten, %3 × %4 Zoll</translation>
    </message>
    <message>
        <source>Save Printed Page As</source>
        <translation>Gedruckte Seite speichern unter</translation>
    </message>
    <message>
        <source>PDF File|*.pdf</source>
        <translation>PDF-Datei|*.pdf</translation>
    </message>
    <message>
        <source>Page Numbers</source>
        <translation>Seitennummern</translation>
    </message>
    <message>
        <source>Page numbers above the picture.</source>
        <translation>Seitennummern über dem Bild.</translation>
    </message>
    <message>
        <source>Page numbers below the picture.</source>
        <translation>Seitennummern unter dem Bild.</translation>
    </message>
    <message>
        <source>No room for page numbers beside the picture; a larger top margin makes room.</source>
        <translation>Kein Platz für Seitennummern neben dem Bild; ein größerer oberer Rand schafft Platz.</translation>
    </message>
</context>
<context>
    <name>tsx::WebPageDialog</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation>&amp;Durchsuchen…</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>&amp;Folder:</source>
        <translation>&amp;Ordner:</translation>
    </message>
    <message>
        <source>Picture Names</source>
        <translation>Bildnamen</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Full Path</source>
        <translation>Vollständiger Pfad</translation>
    </message>
    <message>
        <source>&amp;Picture Names:</source>
        <translation>&amp;Bildnamen:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Folder of the web page</source>
        <translation>Ordner der Webseite</translation>
    </message>
</context>
</TS>
