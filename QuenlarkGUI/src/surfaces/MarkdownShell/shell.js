// The markdown shell: renders the text it is given with markdown-it. Raw HTML
// in the text stays text (html: false), and markdown-it refuses javascript:,
// vbscript: and file: links itself.
(function () {
  'use strict';
  var renderer = window.markdownit({ html: false, linkify: true, typographer: false, breaks: false });
  var content = document.getElementById('content');

  window.quenlarkMarkdown = {
    setContent: function (text) {
      content.innerHTML = renderer.render(typeof text === 'string' ? text : '');
    }
  };
})();
