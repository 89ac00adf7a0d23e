// Texts the tools share, in every language of the page.
export const TEXTS = {
  en: {
    "tools.batch_move_confirm": "Move {n} files ({size}) to Trash?",
    "dlc.suggest_title": "Clean-up suggestions for this folder"
  },
  de: {
    "tools.batch_move_confirm": "{n} Dateien ({size}) in den Papierkorb verschieben?",
    "dlc.suggest_title": "Aufräumvorschläge für diesen Ordner"
  },
  fr: {
    "tools.batch_move_confirm": "Déplacer {n} fichiers ({size}) vers la corbeille ?",
    "dlc.suggest_title": "Suggestions de nettoyage pour ce dossier"
  },
  es: {
    "tools.batch_move_confirm": "¿Mover {n} archivos ({size}) a la papelera?",
    "dlc.suggest_title": "Sugerencias de limpieza para esta carpeta"
  },
  it: {
    "tools.batch_move_confirm": "Spostare {n} file ({size}) nel cestino?",
    "dlc.suggest_title": "Suggerimenti di pulizia per questa cartella"
  },
  pt: {
    "tools.batch_move_confirm": "Mover {n} arquivos ({size}) para a lixeira?",
    "dlc.suggest_title": "Sugestões de limpeza para esta pasta"
  },
  nl: {
    "tools.batch_move_confirm": "{n} bestanden ({size}) naar de prullenbak verplaatsen?",
    "dlc.suggest_title": "Opruimsuggesties voor deze map"
  },
  pl: {
    "tools.batch_move_confirm": "Przenieść {n} plików ({size}) do kosza?",
    "dlc.suggest_title": "Sugestie porządkowania tego folderu"
  },
  sv: {
    "tools.batch_move_confirm": "Flytta {n} filer ({size}) till papperskorgen?",
    "dlc.suggest_title": "Rensningsförslag för den här mappen"
  },
  da: {
    "tools.batch_move_confirm": "Flyt {n} filer ({size}) til papirkurven?",
    "dlc.suggest_title": "Oprydningsforslag til denne mappe"
  },
  nb: {
    "tools.batch_move_confirm": "Flytte {n} filer ({size}) til papirkurven?",
    "dlc.suggest_title": "Oppryddingsforslag for denne mappen"
  },
  fi: {
    "tools.batch_move_confirm": "Siirretäänkö {n} tiedostoa ({size}) roskakoriin?",
    "dlc.suggest_title": "Siivousehdotuksia tälle kansiolle"
  },
  cs: {
    "tools.batch_move_confirm": "Přesunout {n} souborů ({size}) do koše?",
    "dlc.suggest_title": "Návrhy úklidu pro tuto složku"
  },
  ro: {
    "tools.batch_move_confirm": "Mutați {n} fișiere ({size}) în coșul de gunoi?",
    "dlc.suggest_title": "Sugestii de curățare pentru acest dosar"
  },
  tr: {
    "tools.batch_move_confirm": "{n} dosya ({size}) çöp kutusuna taşınsın mı?",
    "dlc.suggest_title": "Bu klasör için temizlik önerileri"
  },
  id: {
    "tools.batch_move_confirm": "Pindahkan {n} file ({size}) ke Tempat Sampah?",
    "dlc.suggest_title": "Saran pembersihan untuk folder ini"
  },
  vi: {
    "tools.batch_move_confirm": "Chuyển {n} tệp ({size}) vào Thùng rác?",
    "dlc.suggest_title": "Gợi ý dọn dẹp cho thư mục này"
  },
  ru: {
    "tools.batch_move_confirm": "Переместить {n} файлов ({size}) в корзину?",
    "dlc.suggest_title": "Предложения по очистке этой папки"
  },
  uk: {
    "tools.batch_move_confirm": "Перемістити {n} файлів ({size}) до кошика?",
    "dlc.suggest_title": "Пропозиції з очищення цієї теки"
  },
  ar: {
    "tools.batch_move_confirm": "نقل {n} ملفات ({size}) إلى سلة المهملات؟",
    "dlc.suggest_title": "اقتراحات تنظيف لهذا المجلد"
  },
  zh: {
    "tools.batch_move_confirm": "将 {n} 个文件（{size}）移到废纸篓？",
    "dlc.suggest_title": "此文件夹的清理建议"
  },
  'zh-tw': {
    "tools.batch_move_confirm": "將 {n} 個檔案（{size}）移到垃圾桶？",
    "dlc.suggest_title": "此資料夾的清理建議"
  },
  ja: {
    "tools.batch_move_confirm": "{n} 個のファイル（{size}）をゴミ箱に移動しますか？",
    "dlc.suggest_title": "このフォルダーのクリーンアップ候補"
  },
  ko: {
    "tools.batch_move_confirm": "{n}개 파일({size})을 휴지통으로 이동할까요?",
    "dlc.suggest_title": "이 폴더의 정리 제안"
  },
  hi: {
    "tools.batch_move_confirm": "{n} फ़ाइलें ({size}) ट्रैश में ले जाएँ?",
    "dlc.suggest_title": "इस फ़ोल्डर के लिए सफ़ाई सुझाव"
  },
};
