// The trash tool's and the Tools menu's own texts, in every language of the page.
export const TEXTS = {
  en: {
    "tools.not_available": "{tool} is not available in this build",
    "tools.empty_folders_delete_confirm": "Move {n} empty folder(s) to Trash? They contain no files or subfolders.",
    "tools.moved_to_trash_summary": "{done} moved to trash{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} failed",
    "tools.moved_skipped_suffix": ", {n} skipped (no longer empty)",
    "trash.restored": "{done}/{asked} restored",
    "trash.restored_failed": "{done}/{asked} restored, {failed} failed",
    "trash.show_more": "Show {n} more..."
  },
  de: {
    "tools.not_available": "{tool} ist in dieser Version nicht verfügbar",
    "tools.empty_folders_delete_confirm": "{n} leere(n) Ordner in den Papierkorb verschieben? Sie enthalten keine Dateien oder Unterordner.",
    "tools.moved_to_trash_summary": "{done} in den Papierkorb verschoben{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} fehlgeschlagen",
    "tools.moved_skipped_suffix": ", {n} übersprungen (nicht mehr leer)",
    "trash.restored": "{done}/{asked} wiederhergestellt",
    "trash.restored_failed": "{done}/{asked} wiederhergestellt, {failed} fehlgeschlagen",
    "trash.show_more": "{n} weitere anzeigen..."
  },
  fr: {
    "tools.not_available": "{tool} n'est pas disponible dans cette version",
    "tools.empty_folders_delete_confirm": "Déplacer {n} dossier(s) vide(s) vers la corbeille ? Ils ne contiennent ni fichiers ni sous-dossiers.",
    "tools.moved_to_trash_summary": "{done} déplacé(s) vers la corbeille{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} en échec",
    "tools.moved_skipped_suffix": ", {n} ignoré(s) (plus vide(s))",
    "trash.restored": "{done}/{asked} restauré(s)",
    "trash.restored_failed": "{done}/{asked} restauré(s), {failed} en échec",
    "trash.show_more": "Afficher {n} de plus..."
  },
  es: {
    "tools.not_available": "{tool} no está disponible en esta versión",
    "tools.empty_folders_delete_confirm": "¿Mover {n} carpeta(s) vacía(s) a la papelera? No contienen archivos ni subcarpetas.",
    "tools.moved_to_trash_summary": "{done} movido(s) a la papelera{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} fallido(s)",
    "tools.moved_skipped_suffix": ", {n} omitido(s) (ya no vacío(s))",
    "trash.restored": "{done}/{asked} restaurado(s)",
    "trash.restored_failed": "{done}/{asked} restaurado(s), {failed} con error",
    "trash.show_more": "Mostrar {n} más..."
  },
  it: {
    "tools.not_available": "{tool} non è disponibile in questa versione",
    "tools.empty_folders_delete_confirm": "Spostare {n} cartella/e vuota/e nel cestino? Non contengono file né sottocartelle.",
    "tools.moved_to_trash_summary": "{done} spostato/i nel cestino{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} non riuscito/i",
    "tools.moved_skipped_suffix": ", {n} saltato/i (non più vuoto/i)",
    "trash.restored": "{done}/{asked} ripristinati",
    "trash.restored_failed": "{done}/{asked} ripristinati, {failed} non riusciti",
    "trash.show_more": "Mostra altri {n}..."
  },
  pt: {
    "tools.not_available": "{tool} não está disponível nesta versão",
    "tools.empty_folders_delete_confirm": "Mover {n} pasta(s) vazia(s) para a lixeira? Elas não contêm arquivos nem subpastas.",
    "tools.moved_to_trash_summary": "{done} movido(s) para a lixeira{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} com falha",
    "tools.moved_skipped_suffix": ", {n} ignorado(s) (não está mais vazio)",
    "trash.restored": "{done}/{asked} restaurado(s)",
    "trash.restored_failed": "{done}/{asked} restaurado(s), {failed} com falha",
    "trash.show_more": "Mostrar mais {n}..."
  },
  nl: {
    "tools.not_available": "{tool} is niet beschikbaar in deze versie",
    "tools.empty_folders_delete_confirm": "{n} lege map(pen) naar de prullenbak verplaatsen? Ze bevatten geen bestanden of submappen.",
    "tools.moved_to_trash_summary": "{done} naar de prullenbak verplaatst{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} mislukt",
    "tools.moved_skipped_suffix": ", {n} overgeslagen (niet meer leeg)",
    "trash.restored": "{done}/{asked} hersteld",
    "trash.restored_failed": "{done}/{asked} hersteld, {failed} mislukt",
    "trash.show_more": "Nog {n} tonen..."
  },
  pl: {
    "tools.not_available": "{tool} nie jest dostępne w tej wersji",
    "tools.empty_folders_delete_confirm": "Przenieść {n} pustych folderów do kosza? Nie zawierają plików ani podfolderów.",
    "tools.moved_to_trash_summary": "Przeniesiono do kosza: {done}{failed}{skipped}",
    "tools.moved_failed_suffix": ", nieudane: {n}",
    "tools.moved_skipped_suffix": ", pominięte: {n} (już nie puste)",
    "trash.restored": "Przywrócono {done}/{asked}",
    "trash.restored_failed": "Przywrócono {done}/{asked}, nieudane: {failed}",
    "trash.show_more": "Pokaż jeszcze {n}..."
  },
  sv: {
    "tools.not_available": "{tool} är inte tillgängligt i den här versionen",
    "tools.empty_folders_delete_confirm": "Flytta {n} tomma mappar till papperskorgen? De innehåller inga filer eller undermappar.",
    "tools.moved_to_trash_summary": "{done} flyttade till papperskorgen{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} misslyckades",
    "tools.moved_skipped_suffix": ", {n} hoppades över (inte längre tomma)",
    "trash.restored": "{done}/{asked} återställda",
    "trash.restored_failed": "{done}/{asked} återställda, {failed} misslyckades",
    "trash.show_more": "Visa {n} till..."
  },
  da: {
    "tools.not_available": "{tool} er ikke tilgængelig i denne version",
    "tools.empty_folders_delete_confirm": "Flyt {n} tomme mapper til papirkurven? De indeholder ingen filer eller undermapper.",
    "tools.moved_to_trash_summary": "{done} flyttet til papirkurven{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} mislykkedes",
    "tools.moved_skipped_suffix": ", {n} sprunget over (ikke længere tomme)",
    "trash.restored": "{done}/{asked} gendannet",
    "trash.restored_failed": "{done}/{asked} gendannet, {failed} mislykkedes",
    "trash.show_more": "Vis {n} mere..."
  },
  nb: {
    "tools.not_available": "{tool} er ikke tilgjengelig i denne versjonen",
    "tools.empty_folders_delete_confirm": "Flytte {n} tomme mapper til papirkurven? De inneholder ingen filer eller undermapper.",
    "tools.moved_to_trash_summary": "{done} flyttet til papirkurven{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} mislyktes",
    "tools.moved_skipped_suffix": ", {n} hoppet over (ikke lenger tomme)",
    "trash.restored": "{done}/{asked} gjenopprettet",
    "trash.restored_failed": "{done}/{asked} gjenopprettet, {failed} mislyktes",
    "trash.show_more": "Vis {n} til..."
  },
  fi: {
    "tools.not_available": "{tool} ei ole käytettävissä tässä versiossa",
    "tools.empty_folders_delete_confirm": "Siirretäänkö {n} tyhjää kansiota roskakoriin? Niissä ei ole tiedostoja eikä alikansioita.",
    "tools.moved_to_trash_summary": "{done} siirretty roskakoriin{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} epäonnistui",
    "tools.moved_skipped_suffix": ", {n} ohitettiin (ei enää tyhjä)",
    "trash.restored": "{done}/{asked} palautettu",
    "trash.restored_failed": "{done}/{asked} palautettu, {failed} epäonnistui",
    "trash.show_more": "Näytä {n} lisää..."
  },
  cs: {
    "tools.not_available": "{tool} není v této verzi k dispozici",
    "tools.empty_folders_delete_confirm": "Přesunout {n} prázdných složek do koše? Neobsahují žádné soubory ani podsložky.",
    "tools.moved_to_trash_summary": "Přesunuto do koše: {done}{failed}{skipped}",
    "tools.moved_failed_suffix": ", selhalo: {n}",
    "tools.moved_skipped_suffix": ", přeskočeno: {n} (už nejsou prázdné)",
    "trash.restored": "Obnoveno {done}/{asked}",
    "trash.restored_failed": "Obnoveno {done}/{asked}, selhalo {failed}",
    "trash.show_more": "Zobrazit dalších {n}..."
  },
  ro: {
    "tools.not_available": "{tool} nu este disponibil în această versiune",
    "tools.empty_folders_delete_confirm": "Mutați {n} dosar(e) gol(ale) în coșul de gunoi? Nu conțin fișiere sau subdosare.",
    "tools.moved_to_trash_summary": "{done} mutat(e) în coșul de gunoi{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} eșuat(e)",
    "tools.moved_skipped_suffix": ", {n} omis(e) (nu mai sunt goale)",
    "trash.restored": "{done}/{asked} restaurate",
    "trash.restored_failed": "{done}/{asked} restaurate, {failed} eșuate",
    "trash.show_more": "Afișează încă {n}..."
  },
  tr: {
    "tools.not_available": "{tool} bu sürümde kullanılamıyor",
    "tools.empty_folders_delete_confirm": "{n} boş klasör çöp kutusuna taşınsın mı? Hiç dosya veya alt klasör içermiyorlar.",
    "tools.moved_to_trash_summary": "{done} öğe çöp kutusuna taşındı{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} başarısız",
    "tools.moved_skipped_suffix": ", {n} atlandı (artık boş değil)",
    "trash.restored": "{done}/{asked} geri yüklendi",
    "trash.restored_failed": "{done}/{asked} geri yüklendi, {failed} başarısız",
    "trash.show_more": "{n} tane daha göster..."
  },
  id: {
    "tools.not_available": "{tool} tidak tersedia dalam versi ini",
    "tools.empty_folders_delete_confirm": "Pindahkan {n} folder kosong ke Sampah? Folder tersebut tidak berisi file atau subfolder.",
    "tools.moved_to_trash_summary": "{done} dipindahkan ke sampah{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} gagal",
    "tools.moved_skipped_suffix": ", {n} dilewati (tidak lagi kosong)",
    "trash.restored": "{done}/{asked} dipulihkan",
    "trash.restored_failed": "{done}/{asked} dipulihkan, {failed} gagal",
    "trash.show_more": "Tampilkan {n} lagi..."
  },
  vi: {
    "tools.not_available": "{tool} không có trong phiên bản này",
    "tools.empty_folders_delete_confirm": "Chuyển {n} thư mục trống vào Thùng rác? Chúng không chứa tệp hay thư mục con nào.",
    "tools.moved_to_trash_summary": "Đã chuyển {done} vào thùng rác{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} thất bại",
    "tools.moved_skipped_suffix": ", {n} bị bỏ qua (không còn trống)",
    "trash.restored": "Đã khôi phục {done}/{asked}",
    "trash.restored_failed": "Đã khôi phục {done}/{asked}, {failed} thất bại",
    "trash.show_more": "Hiện thêm {n}..."
  },
  ru: {
    "tools.not_available": "{tool} недоступно в этой версии",
    "tools.empty_folders_delete_confirm": "Переместить пустые папки ({n}) в корзину? В них нет файлов и подпапок.",
    "tools.moved_to_trash_summary": "Перемещено в корзину: {done}{failed}{skipped}",
    "tools.moved_failed_suffix": ", не удалось: {n}",
    "tools.moved_skipped_suffix": ", пропущено: {n} (уже не пустые)",
    "trash.restored": "Восстановлено {done}/{asked}",
    "trash.restored_failed": "Восстановлено {done}/{asked}, не удалось: {failed}",
    "trash.show_more": "Показать ещё {n}..."
  },
  uk: {
    "tools.not_available": "{tool} недоступно в цій версії",
    "tools.empty_folders_delete_confirm": "Перемістити порожні теки ({n}) до кошика? У них немає файлів і підтек.",
    "tools.moved_to_trash_summary": "Переміщено до кошика: {done}{failed}{skipped}",
    "tools.moved_failed_suffix": ", не вдалося: {n}",
    "tools.moved_skipped_suffix": ", пропущено: {n} (вже не порожні)",
    "trash.restored": "Відновлено {done}/{asked}",
    "trash.restored_failed": "Відновлено {done}/{asked}, не вдалося: {failed}",
    "trash.show_more": "Показати ще {n}..."
  },
  ar: {
    "tools.not_available": "{tool} غير متاح في هذا الإصدار",
    "tools.empty_folders_delete_confirm": "نقل {n} مجلد(ات) فارغة إلى سلة المهملات؟ لا تحتوي على ملفات أو مجلدات فرعية.",
    "tools.moved_to_trash_summary": "تم نقل {done} إلى سلة المهملات{failed}{skipped}",
    "tools.moved_failed_suffix": "، فشل {n}",
    "tools.moved_skipped_suffix": "، تم تخطي {n} (لم تعد فارغة)",
    "trash.restored": "تمت استعادة {done}/{asked}",
    "trash.restored_failed": "تمت استعادة {done}/{asked}، فشل {failed}",
    "trash.show_more": "عرض {n} أخرى..."
  },
  zh: {
    "tools.not_available": "此版本中无法使用{tool}",
    "tools.empty_folders_delete_confirm": "将 {n} 个空文件夹移到回收站？它们不包含任何文件或子文件夹。",
    "tools.moved_to_trash_summary": "已将 {done} 项移到回收站{failed}{skipped}",
    "tools.moved_failed_suffix": "，{n} 项失败",
    "tools.moved_skipped_suffix": "，已跳过 {n} 项（不再为空）",
    "trash.restored": "已恢复 {done}/{asked}",
    "trash.restored_failed": "已恢复 {done}/{asked}，{failed} 个失败",
    "trash.show_more": "再显示 {n} 个..."
  },
  "zh-tw": {
    "tools.not_available": "此版本無法使用{tool}",
    "tools.empty_folders_delete_confirm": "將 {n} 個空資料夾移到垃圾桶？它們不包含任何檔案或子資料夾。",
    "tools.moved_to_trash_summary": "已將 {done} 項移到垃圾桶{failed}{skipped}",
    "tools.moved_failed_suffix": "，{n} 項失敗",
    "tools.moved_skipped_suffix": "，已略過 {n} 項（不再是空的）",
    "trash.restored": "已還原 {done}/{asked}",
    "trash.restored_failed": "已還原 {done}/{asked}，{failed} 個失敗",
    "trash.show_more": "再顯示 {n} 個..."
  },
  ja: {
    "tools.not_available": "{tool} はこのビルドでは利用できません",
    "tools.empty_folders_delete_confirm": "{n} 個の空のフォルダーをゴミ箱に移動しますか？ファイルやサブフォルダーは含まれていません。",
    "tools.moved_to_trash_summary": "{done} 件をゴミ箱に移動しました{failed}{skipped}",
    "tools.moved_failed_suffix": "、{n} 件失敗",
    "tools.moved_skipped_suffix": "、{n} 件スキップ（空ではなくなりました）",
    "trash.restored": "{done}/{asked} 件を復元しました",
    "trash.restored_failed": "{done}/{asked} 件を復元、{failed} 件失敗",
    "trash.show_more": "さらに {n} 件表示..."
  },
  ko: {
    "tools.not_available": "이 버전에서는 {tool}을(를) 사용할 수 없습니다",
    "tools.empty_folders_delete_confirm": "빈 폴더 {n}개를 휴지통으로 이동할까요? 파일이나 하위 폴더가 없습니다.",
    "tools.moved_to_trash_summary": "{done}개를 휴지통으로 이동했습니다{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n}개 실패",
    "tools.moved_skipped_suffix": ", {n}개 건너뜀(더 이상 비어 있지 않음)",
    "trash.restored": "{done}/{asked}개 복원됨",
    "trash.restored_failed": "{done}/{asked}개 복원됨, {failed}개 실패",
    "trash.show_more": "{n}개 더 보기..."
  },
  hi: {
    "tools.not_available": "{tool} इस संस्करण में उपलब्ध नहीं है",
    "tools.empty_folders_delete_confirm": "{n} खाली फ़ोल्डर ट्रैश में ले जाएँ? इनमें कोई फ़ाइल या सबफ़ोल्डर नहीं है।",
    "tools.moved_to_trash_summary": "{done} ट्रैश में ले जाए गए{failed}{skipped}",
    "tools.moved_failed_suffix": ", {n} विफल",
    "tools.moved_skipped_suffix": ", {n} छोड़े गए (अब खाली नहीं)",
    "trash.restored": "{done}/{asked} पुनर्स्थापित",
    "trash.restored_failed": "{done}/{asked} पुनर्स्थापित, {failed} विफल",
    "trash.show_more": "{n} और दिखाएँ..."
  },
};
